#pragma once
// The native methods that move files: a verified download and the log
// archive, saved where the page says or sent to the object storage. They run
// on the blocking pool; download and upload report progress to the page.
#include <memory>

#include "hybrid/handler.h"
#include "hybrid/page_paths.h"

namespace app::hybrid {

HandlerResult download(NativeValue param, ProgressCallback progress);
// The parameter is a download's target path, as download got it: every
// download to it ends (and fails with its cancel text); no value either way.
HandlerResult cancel_download(NativeValue param);
// The parameter is the path of the archive to write, where paths allow.
HandlerResult zip_logs(NativeValue param, std::shared_ptr<const PagePaths> paths);
// Answers the hash the object storage gave the archive.
HandlerResult upload_logs(NativeValue param, ProgressCallback progress);

}  // namespace app::hybrid
