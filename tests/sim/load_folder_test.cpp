/*
 * Checks which files a load description may name once it is confined to one folder. Each test
 * builds a temporary folder with plain files, a subfolder and several symbolic links, then
 * compares the names offered, the descriptions rewritten to full paths, and the refusals. A link
 * counts by where it leads, not by where it lies.
 */
#include <gtest/gtest.h>

#include "temp_path.h"

#include <filesystem>
#include <fstream>

#include "analog/load.h"
#include "sim/load_folder.h"

namespace qorax_sim
{
namespace
{
class LoadFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder_ + "/sub");
        // Each stream is a temporary, closed at the end of its statement, so the files are
        // complete before a test reads them.
        for (const char* name : {"dipole.s1p", "b.s1p", "notes.txt", "sub/inner.s1p"})
            std::ofstream(folder_ + "/" + name) << "# MHz S RI R 50\n1 0 0\n";
        // Links: to a file outside, to one inside, into a subfolder, to nothing.
        std::filesystem::create_symlink("/etc/passwd", folder_ + "/passwd.s1p");
        // A relative target is resolved from the link's own folder, so this one leads to the
        // dipole file beside it.
        std::filesystem::create_symlink("dipole.s1p", folder_ + "/same.s1p");
        std::filesystem::create_symlink("sub/inner.s1p", folder_ + "/deeper.s1p");
        std::filesystem::create_symlink("gone.s1p", folder_ + "/dangling.s1p");
    }
    // Removes the links themselves and not what they lead to, so the file outside stays untouched.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    const std::string folder_ = testTempPath("loads");
};

TEST_F(LoadFolderTest, OffersItsTouchstoneFilesByName)
{
    // The order is alphabetical. Only same.s1p is offered among the links, because its target lies
    // directly in the folder.
    EXPECT_EQ(LoadFolder(folder_).names(), (std::vector<std::string>{"b.s1p", "dipole.s1p", "same.s1p"}));
    EXPECT_TRUE(LoadFolder().names().empty());
}

TEST_F(LoadFolderTest, NamedFilesBecomeTheFolders)
{
    const LoadFolder loads(folder_);
    const std::string dipole = (std::filesystem::path(folder_) / "dipole.s1p").string();
    EXPECT_EQ(loads.confine("r:50"), "r:50");
    EXPECT_EQ(loads.confine("s1p:dipole.s1p"), "s1p:" + dipole);
    // A file name nested in another load's parameters is rewritten too, and the text before it is
    // kept.
    EXPECT_EQ(loads.confine("tline:len=1,vf=0.66,load=s1p:dipole.s1p"), "tline:len=1,vf=0.66,load=s1p:" + dipole);
    EXPECT_EQ(LoadFolder().confine("open"), "open");
}

TEST_F(LoadFolderTest, RefusesEveryOtherFile)
{
    // There are two kinds of refusal. A name that is empty, is ".." or contains a path fails by
    // its form, even if the path leads to a file on offer; a plain name fails when it is not among
    // those offered.
    const LoadFolder loads(folder_);
    struct Case
    {
        std::string description;
        const char* named;
    } cases[] = {
        {"s1p:/etc/passwd", "without a folder"},
        {"s1p:" + folder_ + "/dipole.s1p", "without a folder"},
        {"s1p:../dipole.s1p", "without a folder"},
        {"s1p:..", "without a folder"},
        {"s1p:sub/inner.s1p", "without a folder"},
        {"s1p:", "without a folder"},
        {"tline:len=1,vf=0.66,load=s1p:../x.s1p", "without a folder"},
        {"s1p:notes.txt", "no .s1p file"},
        {"s1p:missing.s1p", "no .s1p file"},
        {"s1p:inner.s1p", "no .s1p file"},
        {"s1p:passwd.s1p", "no .s1p file"},
        {"s1p:deeper.s1p", "no .s1p file"},
        {"s1p:dangling.s1p", "no .s1p file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        try
        {
            loads.confine(c.description);
            // Records the failure without leaving the loop, so the remaining cases are still
            // tried.
            ADD_FAILURE() << "taken";
        }
        catch (const vboard::LoadError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(LoadFolder().confine("s1p:dipole.s1p"), vboard::LoadError);
}
} // namespace
} // namespace qorax_sim
