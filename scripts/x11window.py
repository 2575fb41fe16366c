#!/usr/bin/python3
"""Asks an X11 top-level window what a desktop would: its icon sizes, or to close.

There is no window manager under xvfb-run, so closing is the WM_DELETE_WINDOW
message a window manager would send for the title bar's close button.
"""
import sys

from Xlib import X, display, protocol


def icon_sizes(d, window):
    prop = window.get_full_property(d.intern_atom('_NET_WM_ICON'), X.AnyPropertyType)
    data = list(prop.value) if prop else []
    sizes, i = [], 0
    while i + 2 <= len(data):
        w, h = data[i], data[i + 1]
        sizes.append(f'{w}x{h}')
        i += 2 + w * h
    return sizes


def close(d, window):
    event = protocol.event.ClientMessage(
        window=window, client_type=d.intern_atom('WM_PROTOCOLS'),
        data=(32, [d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    # A round trip before hanging up: the X server drops the unread requests of a client whose
    # connection is gone, so a busy server would never deliver the message.
    d.sync()


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ('icon-sizes', 'close'):
        sys.exit('usage: x11window.py icon-sizes|close WINDOW-ID')
    d = display.Display()
    window = d.create_resource_object('window', int(sys.argv[2], 0))
    if sys.argv[1] == 'icon-sizes':
        print(' '.join(icon_sizes(d, window)))
    else:
        close(d, window)
    d.close()


if __name__ == '__main__':
    main()
