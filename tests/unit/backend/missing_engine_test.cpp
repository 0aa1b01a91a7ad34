/*
 * Checks how the backend tells whether the engine's web process can be run, and what the user is
 * told when it cannot. One test builds a throwaway folder and changes a single file in it step by
 * step; the next asks the same question of the folder the program itself uses, so it passes only
 * where the engine is installed. The dialog's text is compared whole, but the dialog opens only on
 * request.
 */
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend/linux/missing_engine_dialog.h"
#include "backend/linux/web_runtime.h"

namespace cvn::backend::linux {
namespace {

TEST(WebRuntime, NeedsAnExecutableWebProcess) {
    gchar* folder = g_dir_make_tmp("cvn-runtime-XXXXXX", nullptr);
    ASSERT_NE(folder, nullptr);
    const std::string path = std::string(folder) + "/" + std::string(kWebProcessName);
    EXPECT_FALSE(web_process_present(folder));
    ASSERT_TRUE(g_file_set_contents(path.c_str(), "#!/bin/sh\n", -1, nullptr));
    g_chmod(path.c_str(), 0644);
    // The file exists by now, so this shows that existence without an execute bit does not count.
    EXPECT_FALSE(web_process_present(folder));
    g_chmod(path.c_str(), 0755);
    EXPECT_TRUE(web_process_present(folder));
    EXPECT_FALSE(web_process_present(""));
    g_remove(path.c_str());
    g_rmdir(folder);
    g_free(folder);
}

TEST(WebRuntime, TheInstalledEngineIsFound) {
    EXPECT_TRUE(web_process_present(web_process_folder())) << web_process_folder();
    EXPECT_TRUE(web_runtime_available());
}

TEST(MissingEngineDialog, TextWithAClickableLink) {
    EXPECT_EQ(missing_engine_markup(),
              "Could not find the WebKitGTK Runtime.\n\n"
              "Make sure it is installed or download it from "
              "<a href=\"https://webkitgtk.org/\">https://webkitgtk.org/</a>\n\n"
              "You may have it installed on another user account, but it is not available for this one.");
}

// Needs a display and someone to press OK: the end-to-end test runs it on its private desktop.
TEST(MissingEngineDialog, ShowsUntilDismissed) {
    if (std::getenv("CVN_SHOW_MISSING_ENGINE_DIALOG") == nullptr) GTEST_SKIP() << "shown by the end-to-end test";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    show_missing_engine_dialog();
    std::printf("dismissed\n");
    // Output to a pipe is buffered, so without the flush the line could wait until the process
    // exits.
    std::fflush(stdout);
}

}  // namespace
}  // namespace cvn::backend::linux
