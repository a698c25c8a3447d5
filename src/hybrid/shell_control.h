#pragma once
// What the native methods need of the desktop shell, which sits above them:
// the composition root implements it and hands it to register_native_methods.
namespace app::hybrid {

class ShellControl {
 public:
  virtual ~ShellControl() = default;
  // The exit path: saves the window position, switches the system proxy off,
  // stops the cores, closes the windows and ends the process with status 0.
  // On the main thread it returns into the event loop, which then ends.
  virtual void clean_and_exit() = 0;
};

}  // namespace app::hybrid
