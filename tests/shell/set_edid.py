#!/usr/bin/env python3
"""Gives an output of the X server named by DISPLAY the EDID of a monitor with the maker, model and serial number
given, as a monitor's own EDID tells them: a virtual server's outputs have none.

Usage: set_edid.py OUTPUT PNP-ID MODEL SERIAL   (PNP-ID: the maker's three capital letters)
The EDID property is made where the output has none yet; xrandr's --set changes only a property that exists.
"""
import ctypes
import ctypes.util
import sys


def edid(pnp_id: str, model: str, serial: str) -> bytes:
    """EDID 1.4's 128 bytes: the maker's id, the model in the product name descriptor, the serial number in the
    serial number descriptor (both up to 13 characters), one detailed timing of 1280x1024, and the checksum."""
    if len(pnp_id) != 3 or not pnp_id.isalpha() or not pnp_id.isupper():
        raise ValueError(f"a maker's id is three capital letters, not {pnp_id!r}")
    block = bytearray(128)
    block[0:8] = b"\x00\xff\xff\xff\xff\xff\xff\x00"
    maker = 0
    for letter in pnp_id:
        maker = (maker << 5) | (ord(letter) - ord("A") + 1)
    block[8:10] = maker.to_bytes(2, "big")
    block[10:12] = (0x4711).to_bytes(2, "little")
    block[16:20] = bytes([1, 33, 1, 4])  # week 1 of 2023, EDID 1.4
    block[21:23] = bytes([34, 27])  # 34 cm x 27 cm
    block[25:35] = bytes.fromhex("ee91a3544c99260f5054")  # sRGB's primaries and white point
    # 1280x1024 at 60 Hz, 108 MHz.
    block[54:72] = bytes.fromhex("302a009851002a4030701300540e1100001e")

    def descriptor(tag: int, text: str) -> bytes:
        data = text.encode("ascii")
        if len(data) > 13:
            raise ValueError(f"{text!r} is longer than an EDID descriptor's 13 characters")
        if len(data) < 13:
            data += b"\n" + b" " * (12 - len(data))
        return bytes([0, 0, 0, tag, 0]) + data

    block[72:90] = descriptor(0xFC, model)
    block[90:108] = descriptor(0xFF, serial)
    block[108:126] = bytes([0, 0, 0, 0x10, 0]) + bytes(13)  # unused
    block[127] = -sum(block[:127]) & 0xFF
    return bytes(block)


class ScreenResources(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong), ("ncrtc", ctypes.c_int),
                ("crtcs", ctypes.POINTER(ctypes.c_ulong)), ("noutput", ctypes.c_int),
                ("outputs", ctypes.POINTER(ctypes.c_ulong))]


class OutputInfo(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("crtc", ctypes.c_ulong), ("name", ctypes.c_char_p),
                ("nameLen", ctypes.c_int)]


def main() -> int:
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    output_name, pnp_id, model, serial = sys.argv[1:]
    blob = edid(pnp_id, model, serial)
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xrandr = ctypes.CDLL(ctypes.util.find_library("Xrandr") or "libXrandr.so.2")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xrandr.XRRGetScreenResources.restype = ctypes.POINTER(ScreenResources)
    xrandr.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xrandr.XRRFreeScreenResources.argtypes = [ctypes.POINTER(ScreenResources)]
    xrandr.XRRGetOutputInfo.restype = ctypes.POINTER(OutputInfo)
    xrandr.XRRGetOutputInfo.argtypes = [ctypes.c_void_p, ctypes.POINTER(ScreenResources), ctypes.c_ulong]
    xrandr.XRRFreeOutputInfo.argtypes = [ctypes.POINTER(OutputInfo)]
    xrandr.XRRChangeOutputProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                               ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]

    display = x11.XOpenDisplay(None)
    if not display:
        print("set_edid.py: cannot open the X display", file=sys.stderr)
        return 1
    resources = xrandr.XRRGetScreenResources(display, x11.XDefaultRootWindow(display))
    found = None
    for i in range(resources.contents.noutput):
        info = xrandr.XRRGetOutputInfo(display, resources, resources.contents.outputs[i])
        if info.contents.name.decode() == output_name:
            found = resources.contents.outputs[i]
        xrandr.XRRFreeOutputInfo(info)
    xrandr.XRRFreeScreenResources(resources)
    if found is None:
        print(f"set_edid.py: the X server has no output {output_name}", file=sys.stderr)
        x11.XCloseDisplay(display)
        return 1
    xa_integer, prop_mode_replace = 19, 0
    xrandr.XRRChangeOutputProperty(display, found, x11.XInternAtom(display, b"EDID", 0), xa_integer, 8,
                                   prop_mode_replace, blob, len(blob))
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
