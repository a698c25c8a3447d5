#pragma once
// The native methods that move files: a verified download and the log
// archive, saved where the page says or sent to the object storage. They run
// on the blocking pool; download and upload report progress to the page.
#include "hybrid/handler.h"

namespace app::hybrid {

HandlerResult download(NativeValue param, ProgressCallback progress);
// The parameter is the path of the archive to write.
HandlerResult zip_logs(NativeValue param);
// Answers the hash the object storage gave the archive.
HandlerResult upload_logs(NativeValue param, ProgressCallback progress);

}  // namespace app::hybrid
