#!/usr/bin/env python3
# A host program in Python (ctypes): the library found by its soname, options, an
# expression, and a typed call with both quote characters in one text.
import ctypes
import ctypes.util
import sys

KX_OK, KX_TOO_SMALL = 0, 4


def main(root, library):
    kx = ctypes.CDLL(library)
    kx.kx_set_option.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    kx.kx_eval.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
    kx.kx_last_size.restype = ctypes.c_size_t
    kx.kx_text.restype = kx.kx_logical.restype = ctypes.c_void_p
    kx.kx_text.argtypes = [ctypes.c_char_p]
    kx.kx_call.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.POINTER(ctypes.c_void_p),
                           ctypes.POINTER(ctypes.c_void_p)]
    kx.kx_as_number.restype = ctypes.c_double
    kx.kx_as_number.argtypes = kx.kx_free.argtypes = [ctypes.c_void_p]

    for name, value in [("root", root), ("user", "host"), ("computer", "PC7")]:
        assert kx.kx_set_option(name.encode(), value.encode()) == 0, name

    buf = ctypes.create_string_buffer(4)
    assert kx.kx_eval(b"NETNAME()", buf, 4) == KX_TOO_SMALL
    buf = ctypes.create_string_buffer(kx.kx_last_size())
    assert kx.kx_eval(b"NETNAME()", buf, len(buf)) == KX_OK and buf.value == b'"PC7"', buf.value

    args = (ctypes.c_void_p * 2)(kx.kx_text("C:\\it's \"no\" folder".encode()), kx.kx_logical(0))
    result = ctypes.c_void_p()
    assert kx.kx_call(b"POSTOJI_LI_FOLDER", 2, args, ctypes.byref(result)) == KX_OK
    assert kx.kx_as_number(result) == 1
    for v in [result.value, args[0], args[1]]:
        kx.kx_free(v)
    print("host.py: all answers as expected")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: host.py MACHINE_ROOT [LIBRARY]")
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "libkardonexs.so.1")
