/*
 * Reads language files into tables of texts and keeps one table for the whole process. A load
 * fills a fresh table, English by default, and moves it into the kept one under an exclusive lock.
 * Lookups take the lock shared, so they run side by side but never during that move.
 */
#include "i18n/language.h"

#include <mutex>
#include <shared_mutex>

#include "i18n/paths.h"
#include "i18n/profile.h"

namespace tonvale {
namespace {

// Folds only A to Z, whatever the locale; other bytes must match exactly.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

struct KeptTexts {
    std::shared_mutex lock;
    LanguageTexts texts;  // guarded by `lock`
};

// Built on the first call, which C++ makes thread-safe, with English texts from the default
// constructor.
KeptTexts& kept() {
    static KeptTexts instance;
    return instance;
}

}  // namespace

int language_position(std::string_view file_name) {
    for (int i = 0; i < kLanguageCount; ++i) {
        if (kLanguageFiles[i] == file_name) return i;
    }
    return -1;
}

std::string_view language_file_at(int position) {
    return position >= 0 && position < kLanguageCount ? kLanguageFiles[position]
                                                      : std::string_view();
}

std::string language_file_path(std::string_view file_name) {
    return data_folder() + "/languages/" + std::string(file_name);
}

// Entry i of texts_ belongs to kLanguageKeys[i]; read() and text() rely on that pairing.
LanguageTexts::LanguageTexts() {
    for (std::size_t i = 0; i < kLanguageKeys.size(); ++i)
        texts_[i] = std::string(kLanguageKeys[i].english);
}

LanguageTexts LanguageTexts::read(const std::string& path) {
    LanguageTexts result;
    const Profile profile = Profile::read(path);
    for (std::size_t i = 0; i < kLanguageKeys.size(); ++i) {
        // An empty value gives no text either.
        std::string text = profile.get(kLanguageKeys[i].section, kLanguageKeys[i].key);
        if (!text.empty()) result.texts_[i] = std::move(text);
    }
    return result;
}

const std::string& LanguageTexts::text(std::string_view section, std::string_view key) const {
    static const std::string empty;
    for (std::size_t i = 0; i < kLanguageKeys.size(); ++i) {
        if (same_name(kLanguageKeys[i].section, section) && same_name(kLanguageKeys[i].key, key)) {
            return texts_[i];
        }
    }
    return empty;
}

void load_language(std::string_view file_name) {
    load_language_path(language_file_path(file_name));
}

void load_language_path(const std::string& path) {
    // Read before locking, so lookups wait only for the move, not for file access.
    LanguageTexts texts = LanguageTexts::read(path);
    KeptTexts& k = kept();
    std::unique_lock guard(k.lock);
    k.texts = std::move(texts);
}

std::string language_text(std::string_view section, std::string_view key) {
    KeptTexts& k = kept();
    std::shared_lock guard(k.lock);
    // The copy is made before the guard unlocks; a reference could change under the caller at the
    // next load.
    return k.texts.text(section, key);
}

}  // namespace tonvale
