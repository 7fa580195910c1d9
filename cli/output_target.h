#pragma once
// Where the outputs of cut and split go, what they are named and what
// happens when the name is taken: the -o, --name and --overwrite options.
//
// With the default names and policy the engine writes straight into the
// output folder (a hidden ".NAME.unfinished" file, named when complete).
// Otherwise a job writes into a private hidden folder inside the output
// folder (".tonvale-cli-XXXXXX", the same file system), and each finished
// output is then moved to its final name by one rename. Without replacing (--overwrite
// never, the default) the rename never replaces: a taken name moves on to
// "name(0).ext", "name(1).ext", ... With replacing (always, or ask answered
// yes) rename(2) puts the complete new file in the old one's place in one
// step, so the name always holds one whole file, the old or the new.

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tonvale::cli {

enum class Overwrite { Never, Ask, Always };

// The options as CLI11 fills them.
struct OutputArgs {
    std::string out;
    std::string overwrite;
    std::string name;
    bool never = false;   // -n
    bool always = false;  // -y
};

// Adds -o/--out, --name, --overwrite and -y (and -n, when `short_never`).
void add_output_options(CLI::App& app, OutputArgs& args, const char* out_help, bool short_never);

struct OutputTarget {
    std::string folder;     // where the outputs go (exists, checked by the caller)
    std::string file_name;  // set when -o named the one output's file
    std::string name_template;
    Overwrite overwrite = Overwrite::Never;

    // Nothing to rename and nothing to replace: the engine writes straight
    // into the folder and its own "(n)" names are the final ones.
    bool direct() const {
        return file_name.empty() && name_template.empty() && overwrite == Overwrite::Never;
    }
};

// Reads the options; `single_output`: the command writes one file, so -o may
// name it. Prints the refusal and returns nullopt on a wrong command line.
std::optional<OutputTarget> output_target(const OutputArgs& args, bool single_output);

// What a name template can say about one output. Times in seconds.
struct NameFields {
    std::string stem;   // the input's file name without its extension
    std::string ext;    // the output's extension, without the "."
    int n = 1;          // the output's number, 1 for the first
    int count = 1;      // how many outputs its number counts among
    int track = 0;      // 0: none
    std::string title;  // may be empty
    double start_s = 0, end_s = 0;
};

// The path an output wants: -o's file name, the --name template filled from
// `fields`, else `default_title`; `extension` (with its ".") is added unless
// the name came from -o or the template holds {ext}. Unsafe characters of the
// fields are made "_" as in split titles; a name too long for the folder's
// file system is shortened. Empty when the template makes no usable name.
std::string wanted_path(const OutputTarget& target, const NameFields& fields,
                        const std::string& default_title, const std::string& extension);

// Whether the output wanting `path` replaces what has that name: always, or
// ask when the user answers yes on the terminal. With ask and a no answer,
// `declined` is set.
bool replace_decision(const OutputTarget& target, const std::string& path, bool& declined);

// Whether `path` names the same file as `input` (so replacing it would
// replace an input, which is refused).
bool same_file(const std::string& path, const std::string& input);

// The name an output wanting `path` would take now (for --dry-run).
std::string planned_path(const std::string& path, bool replace);

// A private folder for outputs being made, removed with what is left in it.
class Staging {
  public:
    Staging() = default;
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    // Creates it in `folder`; reports the problem and returns false.
    bool create(const std::string& folder);
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Moves the finished output `staged` to `wanted` (nothing to do when the
// target is direct(): returns `staged`) (replacing, or taking the
// next free "(n)" name). Returns the name it took, or empty after reporting
// why it could not (the output then stays for the Staging to remove).
std::string place_output(const OutputTarget& target, const std::string& staged,
                         const std::string& wanted, bool replace, const std::string& input);

// The wanted paths that occur more than once in `paths` (for a refusal).
std::vector<std::string> repeated_paths(std::vector<std::string> paths);

}  // namespace tonvale::cli
