# The interop checks run the host program the way the acceptance tests do: one helper.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "acceptance"))

from kxrun import BIN, KardonexCase, Run  # noqa: E402,F401
