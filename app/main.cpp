// vxengine: a first-person walkthrough of the level in the working directory.
// It takes no command line; every file is read relative to the working
// directory, and nothing is written but screenshots.
#include "app/App.h"
#include "platform/Window.h"

namespace vx {


}  // namespace vx


int main() {
    vx::InstallTerminationHandlers();
    vx::Window window;
    vx::App form(window);
    return form.Run();
}
