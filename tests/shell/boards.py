"""What the tests that run the real board share: its settings file, and waiting for what it does."""
import time


def registry(values):
    """A settings file with the values under the board's key: an int as a dword, anything else as a string."""
    lines = ["Windows Registry Editor Version 5.00", "", r"[HKEY_LOCAL_MACHINE\SOFTWARE\Pellarin\Quorvel]"]
    for name, value in values.items():
        lines.append(f'"{name}"=dword:{value:08x}' if isinstance(value, int) else f'"{name}"="{value}"')
    return "\r\n".join(lines) + "\r\n"


def wait_until(condition, timeout=10.0, step=0.05):
    """The condition's first true result within the time, else its last result."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(step)
    return condition()
