/*
 * Decides where outputs go and what they are called, and moves them there. output_target() checks
 * the options once and yields a target; wanted_path() builds a name from it, replace_decision()
 * settles what happens when that name is taken, and place_output() renames the finished file.
 * Outputs can be made in a Staging folder inside the target folder, so an unfinished file never
 * bears a final name. Template checks and name building depend on each other: wanted_path() relies
 * on a template that output_target() has accepted.
 */
#include "cli/output_target.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/job_runner.h"
#include "engine/output/file_ops.h"
#include "engine/output/output_naming.h"
#include "engine/split/split_parts.h"

namespace tonvale::cli {
namespace {

constexpr const char* kFields = "{stem} {ext} {n} {track} {title} {start} {end}";
// Bounds the searches for a free name, so that a very full folder ends in a message and not in an
// endless loop.
constexpr int kNumberedNameAttempts = 10000;

bool is_folder(const std::string& path) {
    struct stat st;
    // stat() follows links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat() looks at the name itself, so a dangling link counts as taken too.
    return lstat(path.c_str(), &st) == 0;
}

// Whether -o names a file: not a folder, not ending in "/", and its last
// component has an extension ("clip.mp3", not "clips" or ".hidden").
bool names_a_file(const std::string& out) {
    // An existing folder stays a folder even when its name looks like a file's, such as "set.mp3".
    if (out.empty() || out.back() == '/' || is_folder(out)) return false;
    const std::string name(path_file_name(out));
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < name.size() && name != "..";
}

// Checks a template: every "{" opens a known field.
std::optional<std::string> template_problem(const std::string& text) {
    static const char* const known[] = {"stem", "ext", "n", "track", "title", "start", "end"};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '}') return std::string("a \"}\" that closes no field");
        if (text[i] != '{') continue;
        const auto close = text.find('}', i);
        if (close == std::string::npos) return std::string("a \"{\" that is never closed");
        const std::string field = text.substr(i + 1, close - i - 1);
        if (std::find(std::begin(known), std::end(known), field) == std::end(known))
            return "unknown field {" + field + "}";
        // Jumps to the closing brace, so that brace is not seen as a stray one in the next round.
        i = close;
    }
    // Only a template of plain text can be judged here. With fields the name depends on each
    // output, and wanted_path() returns an empty path if nothing usable comes out.
    if (text.find('{') == std::string::npos && text.find('/') == std::string::npos &&
        clean_name(text).empty())
        return std::string("it makes an empty name");
    return std::nullopt;
}

std::string padded(int number, int count) {
    // At least two digits, and as many as the count has, so that names sort in order: 7 of 12
    // gives "07", 7 of 150 gives "007". A number longer than that is not cut.
    int digits = 2;
    for (int c = count; c >= 100; c /= 10) ++digits;
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

std::string seconds_field(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s < 0 ? 0.0 : s);
    return text;
}

std::string field_value(const std::string& field, const NameFields& f) {
    if (field == "stem") return f.stem;
    if (field == "ext") return f.ext;
    if (field == "n") return padded(f.n, f.count);
    // A track of 0 or less means there is none and leaves the field empty, not "00".
    if (field == "track") return f.track > 0 ? padded(f.track, f.count) : std::string{};
    if (field == "title") return f.title;
    if (field == "start") return seconds_field(f.start_s);
    // Only "end" is left at this point, as template_problem() has refused names outside its list.
    return seconds_field(f.end_s);
}

std::mutex g_ask_mutex;

}  // namespace

void add_output_options(CLI::App& app, OutputArgs& args, const char* out_help, bool short_never) {
    app.add_option("-o,--out", args.out, out_help)->required()->type_name("DIR|FILE");
    app.add_option("--name", args.name,
                   "Name the outputs from these fields: {stem} {ext} {n} {track} {title} "
                   "{start} {end} (the extension is added unless {ext} is used)")
        ->type_name("TEMPLATE");
    auto* policy =
        app.add_option("--overwrite", args.overwrite,
                       "When an output's name is taken: never (the default: name(0).ext, "
                       "name(1).ext, ...), ask (on a terminal) or always (replace it "
                       "once the new file is complete)")
            ->type_name("never|ask|always");
    auto* yes = app.add_flag("-y", args.always, "--overwrite always");
    // CLI11 then refuses the flags together, so output_target() does not meet contradicting
    // choices from the command line.
    yes->excludes(policy);
    if (short_never) {
        auto* no = app.add_flag("-n", args.never, "--overwrite never");
        no->excludes(policy)->excludes(yes);
    }
}

std::optional<OutputTarget> output_target(const OutputArgs& args, bool single_output) {
    OutputTarget target;
    if (args.out.empty()) {
        std::fprintf(stderr, "tonvale-cli: --out '': no output folder given\n");
        return std::nullopt;
    }
    // The flags stand for their long forms, and an empty policy means never.
    const std::string policy = args.always ? "always" : args.never ? "never" : args.overwrite;
    if (policy.empty() || policy == "never") {
        target.overwrite = Overwrite::Never;
    } else if (policy == "always") {
        target.overwrite = Overwrite::Always;
    } else if (policy == "ask") {
        // Refused before any work starts, since a question asked later could not be answered.
        if (!isatty(STDIN_FILENO)) {
            std::fprintf(stderr,
                         "tonvale-cli: --overwrite ask: standard input is not a terminal, so "
                         "nobody can answer; give --overwrite never or always\n");
            return std::nullopt;
        }
        target.overwrite = Overwrite::Ask;
    } else {
        std::fprintf(stderr, "tonvale-cli: --overwrite '%s': give never, ask or always\n",
                     policy.c_str());
        return std::nullopt;
    }
    if (!args.name.empty()) {
        if (const auto why = template_problem(args.name)) {
            std::fprintf(stderr, "tonvale-cli: --name '%s': %s; the fields are %s\n",
                         args.name.c_str(), why->c_str(), kFields);
            return std::nullopt;
        }
        target.name_template = args.name;
    }
    // A file name in --out fixes the whole path. That rules out several outputs, which would share
    // it, and a template, which would have no effect.
    if (names_a_file(args.out)) {
        if (!single_output) {
            std::fprintf(stderr,
                         "tonvale-cli: --out '%s': not a folder, and this command writes several "
                         "files; give a folder (and --name for their names)\n",
                         args.out.c_str());
            return std::nullopt;
        }
        if (!target.name_template.empty()) {
            std::fprintf(stderr,
                         "tonvale-cli: --out '%s' names the file, so --name has nothing to name; "
                         "give one of them\n",
                         args.out.c_str());
            return std::nullopt;
        }
        // "out/clip.mp3" gives the folder "out", "clip.mp3" gives ".", and "/clip.mp3" gives an
        // empty folder that the next step turns into "/".
        const auto slash = args.out.rfind('/');
        target.folder = slash == std::string::npos ? "." : args.out.substr(0, slash);
        if (target.folder.empty()) target.folder = "/";
        target.file_name = std::string(path_file_name(args.out));
    } else {
        // Trailing slashes are dropped so that joining a name adds just one: "out//" becomes
        // "out", while "/" is kept.
        target.folder = args.out;
        while (target.folder.size() > 1 && target.folder.back() == '/') target.folder.pop_back();
    }
    return target;
}

std::string wanted_path(const OutputTarget& target, const NameFields& fields,
                        const std::string& default_title, const std::string& extension) {
    // The root becomes empty, so the join gives "/clip.mp3" and not "//clip.mp3".
    const std::string folder = target.folder == "/" ? std::string{} : target.folder;
    if (!target.file_name.empty()) return folder + "/" + target.file_name;
    std::string title = default_title, ext = extension;
    if (!target.name_template.empty()) {
        const std::string& t = target.name_template;
        title.clear();
        bool has_ext = false;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '{') {
                title += t[i];
                continue;
            }
            // Not tested for a missing brace: template_problem() has made sure that each field is
            // closed.
            const auto close = t.find('}', i);
            const std::string field = t.substr(i + 1, close - i - 1);
            has_ext = has_ext || field == "ext";
            // Each value is cleaned before it is joined. The whole is cleaned again after the
            // loop, because the template's own text is added as it stands.
            title += clean_name(field_value(field, fields));
            i = close;
        }
        title = clean_name(title);
        // The template has placed the extension itself: "{stem}.{ext}" gives "song.mp3", not
        // "song.mp3.mp3".
        if (has_ext) ext.clear();
        // "." and ".." would name folders. An empty path tells the caller that this output has no
        // usable name.
        if (title.empty() || title == "." || title == "..") return {};
    }
    const std::string name = numbered_file_name(title, ext, -1, max_file_name_bytes(target.folder));
    return folder + "/" + name;
}

bool replace_decision(const OutputTarget& target, const std::string& path, bool& declined) {
    // Tells the two kinds of false apart: with `declined` unset the output may take a numbered
    // name, with it set the user was asked and said no.
    declined = false;
    if (target.overwrite == Overwrite::Always) return true;
    if (target.overwrite == Overwrite::Never || !exists(path)) return false;
    // Held from the question to its answer, so that jobs running side by side cannot mix their
    // questions or take each other's reply.
    const std::lock_guard<std::mutex> lock(g_ask_mutex);
    std::fprintf(stderr, "tonvale-cli: %s exists. Replace it? [y/N] ", path.c_str());
    std::fflush(stderr);
    std::string answer;
    // The end of the input counts as an empty answer, which like anything but the four forms below
    // means no.
    if (!std::getline(std::cin, answer)) answer.clear();
    if (answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes") return true;
    declined = true;
    return false;
}

bool same_file(const std::string& path, const std::string& input) {
    struct stat a, b;
    // Device and inode together identify a file, so hard links, symbolic links and different
    // spellings of a path are recognised. If either path cannot be looked up, the answer is false.
    return stat(path.c_str(), &a) == 0 && stat(input.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// A forecast only: nothing is reserved, and place_output() settles the name when the file is
// moved. With `replace` the wanted name is returned unchanged.
std::string planned_path(const std::string& path, bool replace) {
    std::string name = path;
    for (int k = 0; !replace && exists(name) && k < kNumberedNameAttempts; ++k)
        name = next_numbered_path(name);
    return name;
}

Staging::~Staging() {
    // No folder was made, because create() was not called or failed.
    if (path_.empty()) return;
    // Only what this program made is in it: outputs never moved out.
    if (DIR* dir = opendir(path_.c_str())) {
        while (const dirent* e = readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            // Without AT_REMOVEDIR this removes files but not folders; rmdir() below in turn
            // succeeds only on an empty folder, so nothing is deleted recursively.
            unlinkat(dirfd(dir), e->d_name, 0);
        }
        closedir(dir);
    }
    rmdir(path_.c_str());
}

bool Staging::create(const std::string& folder) {
    // Made inside the output folder so that the final rename stays on one file system; rename()
    // cannot move a file to another one.
    std::string pattern = (folder == "/" ? std::string{} : folder) + "/.tonvale-cli-XXXXXX";
    // Replaces the X's in `pattern` itself and creates the folder for this user only, so several
    // runs can share one output folder.
    if (!mkdtemp(pattern.data())) {
        report(folder, std::string("cannot create a file in the output folder (") +
                           std::strerror(errno) + ")");
        return false;
    }
    path_ = pattern;
    return true;
}

std::string place_output(const OutputTarget& target, const std::string& staged,
                         const std::string& wanted, bool replace, const std::string& input) {
    // The file was written under its final name, so there is nothing to move.
    if (target.direct()) return staged;
    if (replace) {
        // One step: the name holds the old file until it holds the new one.
        if (std::rename(staged.c_str(), wanted.c_str()) == 0) return wanted;
        report(input,
               "cannot put the output in place of " + wanted + " (" + std::strerror(errno) + ")");
        return {};
    }
    std::string name = wanted;
    for (int k = 0; k < kNumberedNameAttempts; ++k) {
        // The rename itself finds out whether the name is free. Looking first would leave a gap in
        // which another program could take it; here that only leads to the next name.
        const int err = rename_no_replace(staged, name);
        if (err == 0) return name;
        // Only a taken name is worth another try. Another error, such as a missing permission,
        // would meet the next name too.
        if (err != EEXIST) {
            report(input, "cannot name the output " + name + " (" + std::strerror(err) + ")");
            return {};
        }
        name = next_numbered_path(name);
    }
    report(input, "every numbered name after " + wanted + " is taken");
    return {};
}

std::vector<std::string> repeated_paths(std::vector<std::string> paths) {
    // Sorting the copy puts equal paths side by side, so comparing neighbours finds them. The test
    // against the last one stored lists each only once: a, b, a, a gives just a.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> out;
    for (std::size_t i = 1; i < paths.size(); ++i)
        if (paths[i] == paths[i - 1] && (out.empty() || out.back() != paths[i]))
            out.push_back(paths[i]);
    return out;
}

}  // namespace tonvale::cli
