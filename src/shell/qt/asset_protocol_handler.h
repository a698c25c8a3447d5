#pragma once
// Serves the asset protocol's local files to the web view.
#include <memory>

#include <QWebEngineUrlSchemeHandler>

#include "shell/services/fs_scope.h"

namespace app::shell {

// Registers the scheme with the web engine; must run before the application object exists.
void register_asset_protocol_scheme();

class AssetProtocolHandler : public QWebEngineUrlSchemeHandler {
 public:
  AssetProtocolHandler(services::FsScope scope, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  services::FsScope scope_;
};

}  // namespace app::shell
