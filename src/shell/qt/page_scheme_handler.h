#pragma once
// Serves the page's files from the embedded asset pack under our scheme.
#include <QWebEngineUrlSchemeHandler>

#include "shell/common/asset_pack.h"

namespace app::shell {

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  AssetSchemeHandler(const assets::AssetPack& pack, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const assets::AssetPack& pack_;
};

}  // namespace app::shell
