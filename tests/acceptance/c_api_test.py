# The shared library's C entry point, called from another language as a host would:
# options first, then expressions, with the program end reported as a status.
import ctypes
import os
import shutil
import tempfile
import unittest

LIB = os.environ.get("KARDONEX_LIB") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "libkardonexs.so")


class CApiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="kx-capi-")
        cls.lib = ctypes.CDLL(os.path.abspath(LIB))
        cls.lib.kx_eval.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
        cls.lib.kx_set_option.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        for name, value in [("root", cls.root), ("user", "tester"), ("computer", "PC7")]:
            assert cls.lib.kx_set_option(name.encode(), value.encode()) == 0

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, True)

    def eval(self, expr, size=4096):
        buf = ctypes.create_string_buffer(size)
        status = self.lib.kx_eval(expr.encode(), buf, size)
        return status, buf.value.decode()

    def test_calls_procedures_and_keeps_variables_between_calls(self):
        self.assertEqual(self.eval('DB_adresa := "c:\\kardonex\\firme\\firma-22\\2011"')[0], 0)
        self.assertEqual(self.eval('FI_FIRMA()'), (0, '"22"'))
        self.assertEqual(self.eval('NETNAME()'), (0, '"PC7"'))

    def test_errors_come_back_as_statuses(self):
        self.assertEqual(self.eval("NO_SUCH()")[0], 2)
        self.assertEqual(self.lib.kx_set_option(b"colour", b"blue"), 2)

    def test_result_is_cut_to_the_buffer(self):
        status, text = self.eval('"abcdefghij"', size=5)
        self.assertEqual((status, text), (0, '"abc'))


if __name__ == "__main__":
    unittest.main()
