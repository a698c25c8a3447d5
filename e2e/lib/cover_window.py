# Covers one X window with a plain window of the same place and size, as another program's
# window on top of it would, until this program ends (a line on standard input ends it).
import sys
from Xlib import X, display

d = display.Display()
target = d.create_resource_object("window", int(sys.argv[1]))
geometry = target.get_geometry()
origin = target.translate_coords(d.screen().root, 0, 0)
cover = d.screen().root.create_window(
    -origin.x, -origin.y, geometry.width, geometry.height, 0, d.screen().root_depth,
    X.InputOutput, X.CopyFromParent, background_pixel=d.screen().white_pixel, override_redirect=True)
cover.map()
d.sync()
print("covered", flush=True)
sys.stdin.readline()
cover.destroy()
d.sync()
