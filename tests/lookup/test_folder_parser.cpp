#include <gtest/gtest.h>

#include "lookup/file/folder_catalog.h"

namespace {

struct Case {
    const char* path;
    const char* label;    // nullptr: empty
    const char* catno;
    const char* country;
};

// Readable test names in listings.
void PrintTo(const Case& c, std::ostream* os) { *os << c.path; }

std::string show(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "(empty)"; }
std::string show(const char* v) { return v ? "\"" + std::string(v) + "\"" : "(empty)"; }

class FolderParser : public ::testing::TestWithParam<Case> {};

TEST_P(FolderParser, ReadsLabelNumberAndCountry) {
    const Case& c = GetParam();
    const auto r = lookup::parse_catalog_from_path(c.path);
    EXPECT_EQ(show(r.label), show(c.label)) << c.path;
    EXPECT_EQ(show(r.catno), show(c.catno)) << c.path;
    EXPECT_EQ(show(r.country), show(c.country)) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Names, FolderParser,
    ::testing::Values(
        Case{"/m/Artist - Album (1987) [UICY-1234]/01.flac", nullptr, "UICY-1234", nullptr},
        Case{"/m/Album [1985, Label - CAT 123, Germany]/01.flac", "Label", "CAT 123", "Germany"},
        Case{"/m/Album {2003, Japan, Label SICP-123}/01.flac", "Label", "SICP-123", "Japan"},
        // the underscore glued to the word keeps "japan" from counting
        Case{"/m/Album (Japan_UICY-1234)/01.flac", nullptr, "UICY-1234", nullptr},
        // the word before the number is a skip word, so it is no label
        Case{"/m/Album [SHM-CD UICY-1234]/01.flac", nullptr, "UICY-1234", nullptr},
        // the first part is only a year after CD and is passed over
        Case{"/m/Album [CD 1990, ABC-123]/01.flac", nullptr, "ABC-123", nullptr},
        // numbers made of digits only are not catalogue numbers
        Case{"/m/Album [Label - 821 123-2]/01.flac", nullptr, nullptr, nullptr},
        Case{"/m/Album (U.S.A., 1985)/01.flac", nullptr, nullptr, "US"},
        // "japan" is tested before "uk"
        Case{"/m/Album (Japan) [UK]/01.flac", nullptr, nullptr, "Japan"},
        // disc folders are skipped in favour of their parent
        Case{"/m/Album [UICY-1234]/CD2/01.flac", nullptr, "UICY-1234", nullptr},
        Case{"/m/Album [UICY-1234]/disk-3/01.flac", nullptr, "UICY-1234", nullptr},
        Case{"/m/Album [UICY-1234]/CD2 Bonus/01.flac", nullptr, nullptr, nullptr},
        // square brackets are read before parentheses
        Case{"/m/Album [UICY-1234] (TOCP-5678)/01.flac", nullptr, "UICY-1234", nullptr},
        // a plain label before the number, hyphens trimmed off its end
        Case{"/m/Album [Warner - WPCR-123]/01.flac", "Warner", "WPCR-123", nullptr},
        Case{"/m/Album [Sony -SICP 1234]/01.flac", "Sony", "SICP 1234", nullptr},
        Case{"/m/Album (W. Germany, Polydor 821 123)/01.flac", nullptr, nullptr, "Germany"},
        // non-ASCII letters around a word keep it from counting
        Case{"/m/Éus Album/01.flac", nullptr, nullptr, nullptr},
        Case{"/m/Album - us/01.flac", nullptr, nullptr, "US"},
        Case{"/m/Album; Korea/01.flac", nullptr, nullptr, "South Korea"},
        Case{"/m/Plain Album/01.flac", nullptr, nullptr, nullptr},
        Case{"01.flac", nullptr, nullptr, nullptr},
        Case{"", nullptr, nullptr, nullptr},
        // brackets that never close and empty brackets give nothing
        Case{"/m/Album [UICY-1234/01.flac", nullptr, nullptr, nullptr},
        Case{"/m/Album []()/01.flac", nullptr, nullptr, nullptr},
        // ideographic and no-break spaces are white space like the blank
        Case{"/m/Album [SHM-CD\u3000UICY-1234]/01.flac", nullptr, "UICY-1234", nullptr},
        Case{"/m/Album [\u3000UICY-1234]/01.flac", nullptr, "UICY-1234", nullptr},
        Case{"/m/Album {2003, Japan, Label\u00a0SICP-123}/01.flac", "Label", "SICP-123", "Japan"},
        Case{"/m/Album [Toshiba EMI\u3000-\u3000TOCP-5678]/01.flac", "Toshiba EMI", "TOCP-5678", nullptr}));

TEST(FolderName, IsTheParentFoldersLastComponent) {
    EXPECT_EQ(lookup::folder_name("/m/Album (2011)/CD1/01.flac"), "CD1");
    EXPECT_EQ(lookup::folder_name("01.flac"), "");
}

}  // namespace
