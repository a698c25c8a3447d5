/*
 * Pins the exact text of the system report, in which names are quoted and escaped, sizes are plain
 * numbers and each disk takes one line.
 */
#include "utils/zip/system_report.h"

#include <gtest/gtest.h>

namespace app::utils::zip {
namespace {

TEST(ArchiveReport, FormatsNamesAsOptionalQuotedTextAndDisksOnePerLine) {
  // The OS version is left unset on purpose, which the report must show as None, without quotes.
  SystemInfo info;
  info.name = "Debian \"GNU\"/Linux";
  info.kernel_version = "6.1.0\\rt";
  // The line feed must come out as a backslash and an n, or the host name would spill onto a
  // second report line.
  info.host_name = "box\n1";
  info.total_memory = 8000;
  info.used_memory = 3000;
  info.total_swap = 0;
  info.used_swap = 0;
  info.disks = {{"/dev/vda1", "ext4", "SSD", false, "/", 100, 200},
                {"/dev/sdb1", "vfat", "Unknown(-1)", true, "/media/usb stick", 5, 10}};
  EXPECT_EQ(format_system_report(info),
            "System name: Some(\"Debian \\\"GNU\\\"/Linux\")\n"
            "System kernel version: Some(\"6.1.0\\\\rt\")\n"
            "System OS version: None\n"
            "System host name: Some(\"box\\n1\")\n"
            "total memory: 8000 bytes\n"
            "used memory: 3000 bytes\n"
            "total swap: 0 bytes\n"
            "used swap: 0 bytes\n"
            "Disk(\"/dev/vda1\")[FS: \"ext4\"][Type: SSD][removable: no] mounted on \"/\": 100/200 B\n"
            "Disk(\"/dev/sdb1\")[FS: \"vfat\"][Type: Unknown(-1)][removable: yes] mounted on \"/media/usb stick\": "
            "5/10 B\n");
}

}  // namespace
}  // namespace app::utils::zip
