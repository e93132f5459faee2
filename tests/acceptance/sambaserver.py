# A Samba server of the test's own: smbd on 127.0.0.1 and a free high port, with its
# configuration, accounts, shares and logs under one temporary folder, stopped at the end.
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time

SMBD = shutil.which("smbd") or "/usr/sbin/smbd"
PDBEDIT = shutil.which("pdbedit") or "/usr/bin/pdbedit"
SMBCLIENT = shutil.which("smbclient") or "/usr/bin/smbclient"

USER = "kxtester"
PASSWORD = "Lozinka-7!"


def install_missing():
    """Installs Debian's samba and smbclient when they are missing; the reason when it cannot."""
    if all(os.access(p, os.X_OK) for p in (SMBD, PDBEDIT, SMBCLIENT)):
        return None
    apt = ["apt-get"] if os.geteuid() == 0 else ["sudo", "-n", "apt-get"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    for args in (["install", "-y", "-qq", "samba", "smbclient"],
                 ["update", "-qq"], ["install", "-y", "-qq", "samba", "smbclient"]):
        try:
            done = subprocess.run(apt + args, capture_output=True, text=True, env=env, timeout=900)
        except (OSError, subprocess.TimeoutExpired) as e:
            return "samba cannot be installed: %s" % e
        if args[0] == "install" and done.returncode == 0:
            break
    for name in ("smbd", "pdbedit", "smbclient"):
        if not shutil.which(name) and not os.access("/usr/sbin/" + name, os.X_OK):
            return "samba cannot be installed (apt-get: %s)" % done.stderr.strip()[-300:]
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SambaServer:
    """smbd serving the share KARDONEX (user USER only) and PUBLIC (guests too)."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="kx-samba-")
        self.port = free_port()
        self.conf = os.path.join(self.dir, "smb.conf")
        self.share = os.path.join(self.dir, "kardonex")
        self.public = os.path.join(self.dir, "public")
        self.proc = None
        # The account this process runs as; USER may be unset or name no account.
        self.unix_user = pwd.getpwuid(os.geteuid()).pw_name
        for d in ("private", "lock", "state", "cache", "pid", "log", "ncalrpc", "kardonex",
                  "public"):
            os.makedirs(os.path.join(self.dir, d), exist_ok=True)
        os.chmod(os.path.join(self.dir, "private"), 0o700)
        with open(os.path.join(self.dir, "users.map"), "w") as f:
            f.write("%s = %s\n" % (self.unix_user, USER))
        d = self.dir
        with open(self.conf, "w") as f:
            f.write(f"""[global]
  server role = standalone server
  workgroup = KXTEST
  netbios name = KXTEST
  smb ports = {self.port}
  interfaces = 127.0.0.1
  bind interfaces only = yes
  disable netbios = yes
  private dir = {d}/private
  lock directory = {d}/lock
  state directory = {d}/state
  cache directory = {d}/cache
  pid directory = {d}/pid
  ncalrpc dir = {d}/ncalrpc
  binddns dir = {d}/private
  log file = {d}/log/smbd.log
  max log size = 0
  passdb backend = tdbsam:{d}/private/passdb.tdb
  username map = {d}/users.map
  map to guest = Bad User
  guest account = {self.unix_user}
  usershare path =
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  kernel oplocks = no
  server min protocol = SMB2_02

[KARDONEX]
  path = {self.share}
  read only = no
  guest ok = no
  valid users = {self.unix_user}
  force user = {self.unix_user}

[PUBLIC]
  path = {self.public}
  read only = no
  guest ok = yes
  force user = {self.unix_user}
""")
        add = subprocess.run([PDBEDIT, "-s", self.conf, "-a", "-t", "-u", self.unix_user],
                             input="%s\n%s\n" % (PASSWORD, PASSWORD), capture_output=True,
                             text=True, timeout=60)
        if add.returncode != 0:
            raise RuntimeError("pdbedit: " + add.stdout + add.stderr)

    def start(self):
        self.proc = subprocess.Popen(
            [SMBD, "--foreground", "--no-process-group", "-s", self.conf],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("smbd ended at once: " + self.log())
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return
            except OSError:
                time.sleep(0.1)
        self.stop()
        raise RuntimeError("smbd does not listen on port %d: %s" % (self.port, self.log()))

    def stop(self):
        """Stops smbd and the helpers it started (one process group, our own)."""
        if not self.proc:
            return
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        self.proc = None

    def close(self):
        self.stop()
        shutil.rmtree(self.dir, True)

    def log(self):
        try:
            with open(os.path.join(self.dir, "log", "smbd.log"), errors="replace") as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def smbclient(self, share, command, user=USER, password=PASSWORD):
        """smbclient's own answer for one command on a share of this server."""
        auth = ["-N"]
        if user:  # through a file, not the command line, which others can see
            auth = ["-A", os.path.join(self.dir, "smbclient.auth")]
            fd = os.open(auth[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
            with os.fdopen(fd, "w") as f:
                f.write("username = %s\npassword = %s\n" % (user, password))
        return subprocess.run(
            [SMBCLIENT, "//127.0.0.1/" + share, "-p", str(self.port), "-s", os.devnull,
             "-c", command] + auth, capture_output=True, text=True, timeout=60)

    def servers_ini(self, name="SRV", user=USER, credentials=None):
        """The section of servers.ini that names this server."""
        lines = ["[%s]" % name, "address = 127.0.0.1", "port = %d" % self.port]
        if user:
            lines.append("user = %s" % user)
        if credentials:
            lines.append("credentials = %s" % credentials)
        return "\n".join(lines) + "\n"


if __name__ == "__main__":
    # python3 sambaserver.py: starts a server, prints "PORT SHARE-FOLDER USER PASSWORD" on one
    # line, and serves until its standard input closes. For the benchmarks.
    import sys
    why = install_missing()
    if why:
        print("skip " + why, flush=True)
        sys.exit(0)
    server = SambaServer()
    try:
        server.start()
        print(server.port, server.share, USER, PASSWORD, flush=True)
        sys.stdin.read()
    finally:
        server.close()
