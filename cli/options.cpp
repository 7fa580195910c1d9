#include "cli/options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <SDL_version.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/eval.h>
#include <libswresample/swresample.h>
}

#include "engine/user_time.h"

namespace tonvale::cli {
namespace {

bool g_quiet = false;

std::string library_version(const char* name, unsigned version) {
    return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version));
}

}  // namespace

void set_quiet(bool quiet) { g_quiet = quiet; }
bool quiet() { return g_quiet; }

void notice(const std::string& text) {
    if (!g_quiet) std::fprintf(stderr, "tonvale-cli: %s\n", text.c_str());
}

std::optional<int> time_option(const char* option, const std::string& text) {
    const UserTime t = parse_user_time(text);
    if (t.ok()) return t.ms;
    std::fprintf(stderr, "tonvale-cli: %s '%s': %s; write %s\n", option, text.c_str(),
                 user_time_error_text(t.error), kUserTimeForms);
    return std::nullopt;
}

std::optional<int> count_option(const char* option, const std::string& text) {
    // Digits, at most one decimal point with digits on both sides, and at
    // most one of FFmpeg's k / K / M multipliers; FFmpeg's own reader would
    // also take signs, hexadecimal, exponents, "inf" and binary prefixes.
    std::size_t i = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    bool shaped = i > 0;
    if (shaped && i < text.size() && text[i] == '.') {
        const std::size_t fraction = ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        shaped = i > fraction;
    }
    if (shaped && i < text.size() && (text[i] == 'k' || text[i] == 'K' || text[i] == 'M')) ++i;
    shaped = shaped && i == text.size();
    const char* why = "not a whole positive number";
    if (shaped) {
        char* tail = nullptr;
        const double value = av_strtod(text.c_str(), &tail);
        if (tail && *tail == '\0' && value >= 1 && value <= 2147483647.0 &&
            value == std::floor(value))
            return static_cast<int>(value);
        why = value < 1                    ? "must be at least 1"
              : value == std::floor(value) ? "too large"
                                           : "not a whole number";
    }
    std::fprintf(stderr, "tonvale-cli: %s '%s': %s; write e.g. 128000 or 128k\n", option,
                 text.c_str(), why);
    return std::nullopt;
}

std::string version_text() {
    SDL_version sdl;
    SDL_VERSION(&sdl);
    return std::string("tonvale-cli ") + TONVALE_VERSION + "\nFFmpeg " + av_version_info() + " (" +
           library_version("libavformat", avformat_version()) + ", " +
           library_version("libavcodec", avcodec_version()) + ", " +
           library_version("libavutil", avutil_version()) + ", " +
           library_version("libswresample", swresample_version()) + ")\nSDL " +
           std::to_string(sdl.major) + "." + std::to_string(sdl.minor) + "." +
           std::to_string(sdl.patch) + " (for play)";
}

}  // namespace tonvale::cli
