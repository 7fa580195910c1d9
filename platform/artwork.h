#pragma once
// Every picture the window draws, by name: the one table between a picture's
// name and the number of its file in res/artwork (<number>.png, and
// <number>@2x.png at twice the pixels). Code names pictures only through
// this table; platform/resources.h loads them. A button picture with a word
// in it has an icon-only twin (its number + 1000), on which the button draws
// its caption in the user's language.
// Threads: any (plain values).

namespace tonvale::platform {

enum class Artwork : int {
    None = 0,
    // The big buttons: normal (also their outline) and under the pointer.
    StartButton = 186,  // Convert and Merge
    StartButtonHover = 333,
    AddButton = 178,
    AddButtonHover = 331,
    RemoveButton = 188,
    RemoveButtonHover = 334,
    BrowseButton = 199,
    BrowseButtonHover = 332,
    OpenFolderButton = 204,  // Find Target
    OpenFolderButtonHover = 336,
    SettingsButton = 326,  // also Split
    SettingsButtonHover = 339,
    AboutButton = 254,
    AboutButtonHover = 330,
    ClearButton = 328,
    ClearButtonHover = 338,
    UpButton = 344,
    UpButtonHover = 345,
    DownButton = 346,
    DownButtonHover = 347,
    // Their icon-only twins, captions drawn over them.
    StartButtonIcon = 1186,
    StartButtonHoverIcon = 1333,
    AddButtonIcon = 1178,
    AddButtonHoverIcon = 1331,
    RemoveButtonIcon = 1188,
    RemoveButtonHoverIcon = 1334,
    OpenFolderButtonIcon = 1204,
    OpenFolderButtonHoverIcon = 1336,
    SettingsButtonIcon = 1326,
    SettingsButtonHoverIcon = 1339,
    AboutButtonIcon = 1254,
    AboutButtonHoverIcon = 1330,
    ClearButtonIcon = 1328,
    ClearButtonHoverIcon = 1338,
    UpButtonIcon = 1344,
    UpButtonHoverIcon = 1345,
    DownButtonIcon = 1346,
    DownButtonHoverIcon = 1347,
    // The player's row.
    PlayButtonDisabled = 301,  // also the row's buttons' outline
    PlayButton = 302,
    PlayButtonHover = 342,
    PauseButton = 310,
    PauseButtonHover = 341,
    StopButtonDisabled = 303,
    StopButton = 304,
    StopButtonHover = 343,
    StartPointButton = 320,
    StartPointButtonHover = 340,
    EndPointButton = 321,
    EndPointButtonHover = 335,
    PlaySelectionButton = 325,
    PlaySelectionButtonHover = 337,
    // The position slider: its channel, the selected stretch's look, the thumb
    // (transparent where it has the colour of its pixel (0, 0)).
    SliderChannel = 306,
    SliderChannelSelected = 307,
    SliderThumb = 308,
    // The merge list's header check boxes: three 16 × 16 images (neutral,
    // unchecked, checked), magenta transparent.
    HeaderCheckBoxes = 292,
    WindowIcon = 266,
};

// The number of the picture's file.
constexpr int artwork_number(Artwork a) { return static_cast<int>(a); }

}  // namespace tonvale::platform
