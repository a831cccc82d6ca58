"""The saver program, under Wine or native, as the end-to-end tests drive it."""

import os
import subprocess
import tempfile
import time

SETTINGS_KEY = r"HKCU\Software\Merrowin\Tessary"


def run_to_file(command, timeout, env=None):
    """(exit status, output) of a command. Output goes through a file, not a pipe: Wine's
    first start leaves its services running with the pipe inherited, so it would never end."""
    with tempfile.TemporaryFile() as output:
        process = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, env=env)
        try:
            code = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            code = None
        output.seek(0)
        return code, output.read().decode(errors="replace").strip()


def wine_reg(*args):
    """Wine's own reg tool: the settings are stored exactly as a user would store them."""
    return run_to_file(["wine", "reg", *args], timeout=60)


def store_settings(**values):
    """Replaces the settings key with the given values (none: no key at all): a number as
    REG_DWORD, a text as `reg add` stores it when given no type (REG_SZ), a (type, data) pair
    as that type."""
    wine_reg("delete", SETTINGS_KEY, "/f")
    for name, value in values.items():
        if isinstance(value, tuple):
            kind, data = value
            typed = ["/t", kind, "/d", data]
        elif isinstance(value, str):
            typed = ["/d", value]
        else:
            typed = ["/t", "REG_DWORD", "/d", str(value)]
        code, output = wine_reg("add", SETTINGS_KEY, "/v", name, *typed, "/f")
        if code != 0:
            raise RuntimeError(f"reg add {name}={value} failed: {output}")


def desktop_colour():
    """The desktop colour of the Wine prefix, as (red, green, blue)."""
    code, output = wine_reg("query", r"HKCU\Control Panel\Colors", "/v", "Background")
    if code == 0:
        for line in output.splitlines():
            fields = line.split()
            if fields[:2] == ["Background", "REG_SZ"] and len(fields) == 5:
                return tuple(int(v) for v in fields[2:])
    raise RuntimeError(f"cannot read the desktop colour: {output}")


def launcher(program):
    """How a program is started: Windows programs through Wine, native ones as they are."""
    return ["wine", program] if program.lower().endswith((".scr", ".exe")) else [program]


class Run:
    """One start of the program; its output goes to a log file."""

    def __init__(self, program, args, env=None):
        self.args = args
        self.log = tempfile.NamedTemporaryFile(prefix="tessary-run-", suffix=".log", delete=False)
        self.started = time.monotonic()
        self.process = subprocess.Popen([*launcher(program), *args], stdout=self.log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                        env=env)
        self.ended = None

    def running(self):
        if self.process.poll() is None:
            return True
        if self.ended is None:
            self.ended = time.monotonic()
        return False

    def wait(self, timeout):
        """True when the process ended within the timeout."""
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return False
        self.running()
        return True

    def seconds(self):
        return (self.ended or time.monotonic()) - self.started

    def output(self):
        self.log.flush()
        with open(self.log.name, errors="replace") as f:
            text = f.read().strip()
        return text[-2000:]

    def stop(self):
        """Ends the process if it still runs; the tests go on with the next case."""
        if self.running():
            self.process.kill()
            self.process.wait(timeout=10)

    def close(self):
        self.stop()
        self.log.close()
        os.unlink(self.log.name)


def reg_value(key, name):
    """The data of one value as Wine's reg prints it, or None when the key or value is missing."""
    code, output = wine_reg("query", key, "/v", name)
    if code != 0:
        return None
    for line in output.splitlines():
        fields = line.split(None, 2)
        if len(fields) >= 2 and fields[0].lower() == name.lower() and fields[1].startswith("REG_"):
            return fields[2].strip() if len(fields) == 3 else ""
    return None
