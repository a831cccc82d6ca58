"""The Windows program's settings and Wine's registry, as the end-to-end tests read and write
them; and commands run to their end with their output."""

import subprocess
import tempfile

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
