// Prints every control of the program's windows with its place and size at 96 DPI, a line
// each: "WINDOW CONTROL LEFT TOP WIDTH HEIGHT", so that the window tests click where the form
// puts a control instead of at numbers of their own.
#include <iostream>

#include "form.h"

int main() {
  using namespace kalvora::form;
  for (const Window* window : {&MainWindow(), &OverwriteBox(), &AboutBox()}) {
    for (const Control& c : window->controls) {
      std::cout << window->name << ' ' << c.name << ' ' << c.left << ' ' << c.top << ' ' << c.width
                << ' ' << c.height << '\n';
    }
  }
  return 0;
}
