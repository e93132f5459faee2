#!/usr/bin/env python3
# Many clients starting at once against one Samba server: 200 processes of `kardonex`, each
# a user of its own running the start sequence in ADS mode (each makes its user folder on
# the share), then 200 smbclient processes at once making a folder each and listing the
# zero data folder. Says whether every client came through, the wall time of each crowd,
# and the server's CPU per client (smbd and the processes it starts per connection).
#
#   python3 bench/smb_many_clients.py [KARDONEX-BINARY] [CLIENTS]
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "acceptance"))
import sambaserver  # noqa: E402

BIN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "kardonex")
CLIENTS = int(sys.argv[2]) if len(sys.argv) > 2 else 200
START = ["__DB_PUT()", "ADS__OPEN_KARDONEX(SERVER_DRIVE())", "PROVERI_PRISTUP_SERVERU()",
         "DB_adresa"]
TICK = os.sysconf("SC_CLK_TCK")


def server_cpu(conf, session=[]):
    """CPU seconds of every process of the server's session (smbd and what it starts, ended
    ones until they are reaped), with what smbd has collected from those it reaped."""
    total, count = 0, 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if not session:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    cmd = f.read().decode(errors="replace")
                if conf not in cmd or "smbd" not in cmd:
                    continue
                session.append(fields[3])
        except OSError:
            continue
        if fields[3] != session[0]:
            continue
        count += 1
        total += sum(int(x) for x in fields[11:15])  # utime stime cutime cstime
    return total / TICK, count


def settled(conf, baseline):
    for _ in range(500):
        cpu, count = server_cpu(conf)
        if count <= baseline:
            return cpu
        time.sleep(0.02)
    return server_cpu(conf)[0]


def crowd(argvs, conf, baseline):
    """Starts every process at once; (wall seconds, server CPU seconds, results)."""
    before = settled(conf, baseline)
    started = time.monotonic()
    procs = [subprocess.Popen(a, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True) for a in argvs]
    results = [(p.communicate()[0], p.returncode) for p in procs]
    wall = time.monotonic() - started
    return wall, settled(conf, baseline) - before, results


def main():
    why = sambaserver.install_missing()
    if why:
        print("smb_many_clients skipped:", why)
        return 0
    server = sambaserver.SambaServer()
    root = tempfile.mkdtemp(prefix="kx-many-")
    try:
        server.start()
        conf = server.conf
        server.client_machine(root)
        auth = os.path.join(root, "smbclient.auth")
        fd = os.open(auth, os.O_WRONLY | os.O_CREAT, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write("username = %s\npassword = %s\n" % (sambaserver.USER, sambaserver.PASSWORD))

        def ours(user):
            return [BIN, "--root", root, "--user", user, "--computer", "PC-" + user, "--ui",
                    "script", "eval"] + START

        # A server as installed: its zero data folder is there, and one user has started.
        os.makedirs(os.path.join(server.share, "FIRME", "FIRMA-01", "2001"))
        first = subprocess.run(ours("admin"), capture_output=True, text=True, timeout=120)
        if first.returncode != 0:
            print("the first start failed:\n" + first.stdout[-1000:])
            return 1
        baseline = server_cpu(conf)[1]

        users = ["k%03d" % i for i in range(CLIENTS)]
        wall_k, cpu_k, res_k = crowd([ours(u) for u in users], conf, baseline)
        through = 0
        for user, (out, status) in zip(users, res_k):
            if status == 0 and '=> "\\\\SRV\\KARDONEX\\FIRME\\FIRMA-01\\2001"' in out and \
                    os.path.isdir(os.path.join(server.share, user)):
                through += 1

        names = ["s%03d" % i for i in range(CLIENTS)]
        wall_s, cpu_s, res_s = crowd(
            [[sambaserver.SMBCLIENT, "//127.0.0.1/KARDONEX", "-p", str(server.port), "-s",
              os.devnull, "-A", auth, "-c", "mkdir %s; ls FIRME\\FIRMA-01\\2001\\*" % n]
             for n in names], conf, baseline)
        through_s = sum(1 for n, (out, status) in zip(names, res_s)
                        if status == 0 and os.path.isdir(os.path.join(server.share, n)))

        print("%-44s %8s %8s %18s" % ("%d clients at once against one smbd" % CLIENTS,
                                       "through", "wall s", "server CPU/client"))
        print("%-44s %8d %8.2f %15.1f ms" % ("kardonex start (ADS, own user folder)", through,
                                             wall_k, cpu_k / CLIENTS * 1e3))
        print("%-44s %8d %8.2f %15.1f ms" % ("smbclient mkdir + ls", through_s, wall_s,
                                             cpu_s / CLIENTS * 1e3))
        if cpu_s > 0:
            print("  ratio of server CPU per client, ours/smbclient: %.2f" % (cpu_k / cpu_s))
        failed = [(u, out[-300:]) for u, (out, status) in zip(users, res_k) if status != 0]
        for user, tail in failed[:3]:
            print("  %s failed:\n%s" % (user, tail))
        return 0 if through == CLIENTS else 1
    finally:
        server.close()
        shutil.rmtree(root, True)


if __name__ == "__main__":
    sys.exit(main())
