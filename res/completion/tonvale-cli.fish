# fish completion for tonvale-cli: the commands and options of the bash one
# (res/completion/tonvale-cli), with their short forms.

set -l commands probe cut merge play split

complete -c tonvale-cli -f
complete -c tonvale-cli -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'Print the help'
complete -c tonvale-cli -n "not __fish_seen_subcommand_from $commands" -s V -l version -d 'Print the versions of this program, FFmpeg and SDL'
complete -c tonvale-cli -n "not __fish_seen_subcommand_from $commands" -a probe -d 'Tell how each file would be judged, as JSON lines'
complete -c tonvale-cli -n "not __fish_seen_subcommand_from $commands" -a cut -d 'Cut a clip out of an audio file'
complete -c tonvale-cli -n "not __fish_seen_subcommand_from $commands" -a merge -d 'Join audio files into one file'
complete -c tonvale-cli -n "not __fish_seen_subcommand_from $commands" -a play -d 'Play a file, or a stretch of it'
complete -c tonvale-cli -n "not __fish_seen_subcommand_from $commands" -a split -d 'Split an audio file into parts'

# After a command: its files, then its options.
complete -c tonvale-cli -n "__fish_seen_subcommand_from $commands" -F
complete -c tonvale-cli -n "__fish_seen_subcommand_from $commands" -s h -l help -d 'Print the help of this command'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut merge play split" -s q -l quiet -d 'Print nothing on stderr but errors'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut merge split" -s o -l out -x -a '(__fish_complete_directories)' -d 'The folder to write in'
complete -c tonvale-cli -n "__fish_seen_subcommand_from probe cut split" -s j -l jobs -x -d 'Work on up to N files at once'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut split" -l name -x -d 'Name the outputs from {stem} {ext} {n} {track} {title} {start} {end}'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut split" -l overwrite -x -a 'never ask always' -d 'When an output name is taken'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut split" -s y -d 'Replace a taken name (--overwrite always)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut" -s n -d 'Never replace a taken name (the default)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut" -l remove -x -d 'Write the file without these stretches (1:00-1:30,2:00-2:10)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut" -l keep -x -d 'Write these stretches joined (0-10,20-30)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut" -l separate -d 'With --keep: each stretch in a file of its own'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut" -l dry-run -d 'With --remove or --keep: print the stretches kept, write nothing'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut play" -s s -l start -x -d 'Where it starts (90, 1:30.5, 200ms)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut play" -s e -l end -x -d 'Where it ends (90, 1:30.5, 200ms)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut split" -l reencode -d 'Re-encode instead of copying the audio'
# The output formats (engine/output/output_formats.cpp); "copy" joins unchanged.
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut split" -s f -l format -x -a 'mp3 m4a opus flac wav' -d 'Output format'
complete -c tonvale-cli -n "__fish_seen_subcommand_from probe" -l format -x -a 'json text' -d 'How to print'
complete -c tonvale-cli -n "__fish_seen_subcommand_from merge" -s f -l format -x -a 'copy mp3 m4a opus flac wav' -d 'Output format'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut merge split" -s b -l bitrate -x -d 'Bit rate (e.g. 192k)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from cut merge split" -s r -l sample-rate -x -d 'Sample rate in Hz (e.g. 44100)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from merge" -s c -l channels -x -d 'Channel count (e.g. 2)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from split" -s a -l at -x -d 'Split at these times (1:30,4:05.5)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from split" -l every -x -d 'Split into parts of this length'
# Cue sheets and folders only, as bash's _filedir cue offers them.
complete -c tonvale-cli -n "__fish_seen_subcommand_from split" -l cue -x -a "auto (__fish_complete_path (commandline -ct | string replace -r -- '^--cue=' '') | string match -ir -- '^[^\t]*(?:\.cue|/)(?=\t|\$)')" -d 'Split at the tracks of this cue sheet (auto: each file'\''s own)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from split" -l cue-file -x -d "Which of the sheet's FILE entries the file stands for"
complete -c tonvale-cli -n "__fish_seen_subcommand_from split" -l cue-encoding -x -d 'Encoding of a sheet that is not UTF-8 (e.g. WINDOWS-1251)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from split" -l silence -d 'Split in the middle of every silence'
complete -c tonvale-cli -n "__fish_seen_subcommand_from split" -l threshold -x -d 'Silence is quieter than this (dBFS, default -40)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from split" -l min-silence -x -d 'Shortest silence that splits (default 0.8 s)'
complete -c tonvale-cli -n "__fish_seen_subcommand_from split" -s n -l dry-run -d 'Print the parts as JSON lines and write nothing'
