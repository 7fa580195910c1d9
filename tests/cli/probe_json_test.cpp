// tonvale-cli probe prints valid UTF-8 JSON whatever the bytes of a name:
// bytes that are not UTF-8 show as U+FFFD, and path_hex gives the name back
// exactly. Qt's JSON reader, which refuses text that is not UTF-8, checks it.

#include <filesystem>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

using namespace tonvale;
namespace fs = std::filesystem;

TEST(CliProbeJson, NamesThatAreNotUtf8ComeOutAsValidJsonWithTheirExactBytes) {
    test::TempDir dir;
    const std::string tone = test::fixture("cli-json.mp3", test::tone_args(440, 1, 44100, 1));
    const struct {
        std::string name;
        bool valid_utf8;
    } names[] = {
        {"stray\xff\xfe.mp3", false},
        {"cut short \xe2\x82.mp3", false},        // a sequence cut off
        {"overlong \xc0\xaf.mp3", false},         // "/" written the long way
        {"surrogate \xed\xa0\x80.mp3", false},    // UTF-16 surrogate
        {"past \xf4\x90\x80\x80.mp3", false},     // beyond U+10FFFF
        {"\xc3\xbf real y-diaeresis.mp3", true},  // a real "ÿ", not a stray byte
        {"quote \" back\\slash \x01.mp3", true},
    };
    std::vector<std::string> args{test::built_program("tonvale-cli"), "probe"};
    for (const auto& n : names) {
        fs::copy_file(tone, dir.file(n.name));
        args.push_back(dir.file(n.name));
    }
    const auto r = test::run_command(args, 60);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const QList<QByteArray> lines = QByteArray::fromStdString(r.out).trimmed().split('\n');
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(names))) << r.out;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::string& exact = args[i + 2];
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(lines[qsizetype(i)], &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError)
            << error.errorString().toStdString() << " in " << lines[qsizetype(i)].toStdString();
        const QJsonObject o = doc.object();
        EXPECT_TRUE(o["accepted"].toBool()) << exact;
        // Stray bytes must never look like real characters (no \u00ff).
        EXPECT_EQ(lines[qsizetype(i)].indexOf("\\u00"), lines[qsizetype(i)].indexOf("\\u0001"))
            << lines[qsizetype(i)].toStdString();
        if (names[i].valid_utf8) {
            EXPECT_EQ(o["path"].toString().toStdString(), exact);
            EXPECT_FALSE(o.contains("path_hex")) << exact;
        } else {
            EXPECT_TRUE(o["path"].toString().contains(QChar(0xFFFD))) << exact;
            EXPECT_EQ(QByteArray::fromHex(o["path_hex"].toString().toLatin1()).toStdString(),
                      exact);
        }
    }
}
