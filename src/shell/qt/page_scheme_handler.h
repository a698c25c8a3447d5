#pragma once
// Serves the page's files from the embedded asset pack under our scheme; the
// page's document comes with the values of its load (start_values.h).
#include <memory>

#include <QWebEngineUrlSchemeHandler>

#include "shell/common/asset_pack.h"
#include "shell/common/start_values.h"

namespace app::shell {

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  // start_values: none serves the document as packed.
  AssetSchemeHandler(const assets::AssetPack& pack, std::shared_ptr<const StartValues> start_values, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const assets::AssetPack& pack_;
  std::shared_ptr<const StartValues> start_values_;
};

}  // namespace app::shell
