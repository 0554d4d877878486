// The firmware table's names as typed on each system, and the note for a name with a folder.

#include <gtest/gtest.h>

#include <string>

#include "engine/attach.h"
#include "engine/firmware_name.h"

namespace qv20 {
namespace {

// A std::string rather than a literal, so that the cases can join folders and endings to it with
// +.
const std::string MIRLO_INIT = "enc_qv20_mirlo_init.bin";

struct Typed {
    const char* name;
    std::string typed;
    bool on_linux;
    bool on_windows;
};

class TableName : public ::testing::TestWithParam<Typed> {};

TEST_P(TableName, MatchesAsTheSystemMatchesFileNames) {
    EXPECT_EQ(is_table_name(GetParam().typed, MIRLO_INIT, NameRule::as_typed), GetParam().on_linux);
    EXPECT_EQ(is_table_name(GetParam().typed, MIRLO_INIT, NameRule::windows),
              GetParam().on_windows);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TableName,
    ::testing::Values(Typed{"exact", MIRLO_INIT, true, true},
                      Typed{"upper_case", "ENC_QV20_MIRLO_INIT.BIN", false, true},
                      Typed{"mixed_case", "Enc_Qv20_Mirlo_Init.Bin", false, true},
                      Typed{"dot_backslash", ".\\" + MIRLO_INIT, false, true},
                      Typed{"dot_slash", "./" + MIRLO_INIT, false, true},
                      Typed{"dot_backslash_upper", ".\\ENC_QV20_MIRLO_INIT.BIN", false, true},
                      Typed{"folder", "fw\\" + MIRLO_INIT, false, false},
                      Typed{"parent", "..\\" + MIRLO_INIT, false, false},
                      Typed{"full_path", "C:\\fw\\" + MIRLO_INIT, false, false},
                      Typed{"trailing_dot", MIRLO_INIT + ".", false, true},
                      Typed{"trailing_dots_and_space", MIRLO_INIT + ". .", false, true},
                      Typed{"dot_backslash_trailing_dot", ".\\" + MIRLO_INIT + ".", false, true},
                      Typed{"longer", MIRLO_INIT + ".old", false, false},
                      Typed{"shorter", "enc_qv20_mirlo_init", false, false},
                      Typed{"dot_alone", ".\\", false, false}, Typed{"empty", "", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct Foldered {
    const char* name;
    std::string typed;
    bool on_linux;
    bool on_windows;
};

class TableNameInFolder : public ::testing::TestWithParam<Foldered> {};

TEST_P(TableNameInFolder, IsAFolderThenTheTableName) {
    EXPECT_EQ(is_table_name_in_folder(GetParam().typed, MIRLO_INIT, NameRule::as_typed),
              GetParam().on_linux);
    EXPECT_EQ(is_table_name_in_folder(GetParam().typed, MIRLO_INIT, NameRule::windows),
              GetParam().on_windows);
}

// Under as_typed only "/" separates folders, so a name after "C:\fw\" is one long unknown name;
// the windows rule splits at both signs. There "./" and ".\" do not count as a folder, because
// is_table_name already accepts those names. The last part decides: a folder that bears the table
// name, with x.bin inside, does not match.
INSTANTIATE_TEST_SUITE_P(
    Names, TableNameInFolder,
    ::testing::Values(Foldered{"alone", MIRLO_INIT, false, false},
                      Foldered{"dot_slash", "./" + MIRLO_INIT, true, false},
                      Foldered{"dot_backslash", ".\\" + MIRLO_INIT, false, false},
                      Foldered{"absolute", "/opt/fw/" + MIRLO_INIT, true, true},
                      Foldered{"windows_path", "C:\\fw\\" + MIRLO_INIT, false, true},
                      Foldered{"upper_in_folder", "fw/ENC_QV20_MIRLO_INIT.BIN", false, true},
                      Foldered{"other_name", "fw/init.bin", false, false},
                      Foldered{"name_in_folder_name", MIRLO_INIT + "/x.bin", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirmwareTable, ANameWithAFolderGetsANoteThatSaysWhatItLoadsAndWhy) {
    // The paths here use "/", which separates folders under both rules, so the same note is
    // expected on each system.
    EXPECT_EQ(folder_note("/opt/fw/enc_qv20_mirlo_init.bin"),
              "note: the init blob was given with a folder (/opt/fw/enc_qv20_mirlo_init.bin), "
              "so it loads mirlo.bin, the firmware of any other name; only "
              "enc_qv20_mirlo_init.bin given alone loads mirlo_ddr.bin\n");
    EXPECT_EQ(folder_note("fw/enc_qv20_wendrel.bin"),
              "note: the init blob was given with a folder (fw/enc_qv20_wendrel.bin), so it loads "
              "mirlo.bin, the firmware of any other name; only enc_qv20_wendrel.bin given alone "
              "loads wendrel.bin\n");
    // The note is empty when the folder changes nothing: the table name alone gets its own
    // firmware, and init.bin is in no table entry, with or without a folder.
    EXPECT_EQ(folder_note(MIRLO_INIT), "");
    EXPECT_EQ(folder_note("fw/init.bin"), "");
    EXPECT_EQ(folder_note("init.bin"), "");
}

TEST(FirmwareTable, ChoosesByTheSystemsRule) {
    EXPECT_STREQ(choose_firmware(MIRLO_INIT).file, "mirlo_ddr.bin");
    EXPECT_STREQ(choose_firmware("enc_qv20_wendrel.bin").file, "wendrel.bin");
    EXPECT_STREQ(choose_firmware("init.bin").file, "mirlo.bin");
    EXPECT_STREQ(choose_firmware("/opt/fw/" + MIRLO_INIT).file, "mirlo.bin");
    // choose_firmware takes no rule argument and follows SYSTEM_NAME_RULE, so the expected file
    // for a backslash or upper-case name depends on the system the test was built for.
    const bool windows = SYSTEM_NAME_RULE == NameRule::windows;
    EXPECT_STREQ(choose_firmware(".\\" + MIRLO_INIT).file, windows ? "mirlo_ddr.bin" : "mirlo.bin");
    EXPECT_STREQ(choose_firmware("ENC_QV20_WENDREL.BIN").file,
                 windows ? "wendrel.bin" : "mirlo.bin");
    // Checks a second member of the chosen entry: 1 comes with wendrel.bin, 0 with the fallback
    // mirlo.bin.
    EXPECT_EQ(choose_firmware(".\\ENC_QV20_WENDREL.BIN").in_sram, windows ? 1 : 0);
}

}  // namespace
}  // namespace qv20
