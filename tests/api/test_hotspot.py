"""The access point request at start-up, against a fake nmcli."""
import socket
import time

import pytest

from loglines import isolate_path, messages

HOTSPOT = "stowbox::utils::hotspot"
ACTIVATED = "Device 'wlan0' successfully activated with '5f7c2a4e-1b3d-4c8e-9f00-2a1b3c4d5e6f'.\n"
TOO_SHORT = [
    ("ERROR", "The password provided for the hotspot by the STOWBOX_HOTSPOT_PASSWORD environment"),
    ("ERROR", "variable is too short. Minimum length required is 8 characters."),
]


def hotspot_log(service):
    return messages(service.log(), HOTSPOT)


def startup_errors(service):
    return [m for level, m in messages(service.log(), "stowbox") if level == "ERROR" and "hotspot" in m]


def serves(service) -> bool:
    """True once a request gets an HTTP answer; raises when nothing listens."""
    service.get("/")
    return True


@pytest.mark.parametrize("env, argv", [
    ({}, ["device", "wifi", "hotspot", "ifname", "wlan0", "ssid", "Stow-Box", "password", "hotspot-passphrase"]),
    ({"STOWBOX_HOTSPOT_INTERFACE": "wlan 1", "STOWBOX_HOTSPOT_SSID": "", "STOWBOX_HOTSPOT_PASSWORD": "  two  blanks "},
     ["device", "wifi", "hotspot", "ifname", "wlan 1", "ssid", "", "password", "  two  blanks "]),
    ({"STOWBOX_HOTSPOT_SSID": "Box; rm -rf / $(id)", "STOWBOX_HOTSPOT_PASSWORD": "--help me!"},
     ["device", "wifi", "hotspot", "ifname", "wlan0", "ssid", "Box; rm -rf / $(id)", "password", "--help me!"]),
], ids=["defaults", "blanks_and_empty_ssid", "shell_characters"])
def test_nmcli_gets_the_nine_arguments_once(make_service, tools, env, argv):
    make_service(env=env)
    assert tools.calls("nmcli") == [argv]


def test_success_phrase_wins_over_a_failing_status(make_service, tools):
    tools.answer("nmcli", stdout=ACTIVATED, status=10)
    service = make_service()
    assert hotspot_log(service) == [("INFO", "Created hotspot named Stow-Box")]
    assert startup_errors(service) == []


@pytest.mark.parametrize("stdout, stderr, status, hotspot_line, error_text", [
    ("", "", 0, "Failed to start hotspot: ", "failed to activate hotspot"),
    ("", ACTIVATED, 0, "Failed to start hotspot: ", "failed to activate hotspot"),
    ("Error: Connection activation failed.\nNo suitable device found.\n", "", 4,
     "Failed to start hotspot: Error: Connection activation failed.\nNo suitable device found.\n",
     "failed to activate hotspot"),
    (b"Ger\xe4t 'wlan0' successfully activated\n", "", 0,
     "Failed to parse nmcli output: invalid UTF-8 sequence at byte 3",
     "failed to parse output from hotspot command"),
], ids=["status_zero_no_output", "phrase_only_on_stderr", "failure_text", "not_utf8"])
def test_failures_are_logged_and_the_server_still_serves(make_service, tools, stdout, stderr, status,
                                                         hotspot_line, error_text):
    tools.answer("nmcli", stdout=stdout, stderr=stderr, status=status)
    service = make_service()
    assert hotspot_log(service) == [("ERROR", hotspot_line)]
    assert startup_errors(service) == [f"Failed to start hotspot: {error_text}"]
    assert serves(service)


def test_without_nmcli_both_error_lines_then_the_server_serves(make_service, tools):
    tools.remove("nmcli")
    service = make_service(env={"PATH": isolate_path(tools)})
    assert hotspot_log(service) == [("ERROR", "Failed to start hotspot: No such file or directory")]
    assert startup_errors(service) == ["Failed to start hotspot: failed to execute hotspot command"]
    assert serves(service)


@pytest.mark.parametrize("passphrase", ["1234567", "", "äöüx"], ids=["seven_bytes", "empty", "three_chars_seven_bytes"])
def test_too_short_passphrase_ends_the_process_before_binding(make_service, tools, passphrase):
    service = make_service(env={"STOWBOX_HOTSPOT_PASSWORD": passphrase}, start=False)
    service.start(wait=False)
    status = service.process.wait(timeout=30)
    service.log_file.close()

    assert status == 1
    assert hotspot_log(service) == TOO_SHORT
    assert tools.calls("nmcli") == []
    with pytest.raises(OSError):
        socket.create_connection(("127.0.0.1", service.port), timeout=1).close()


@pytest.mark.parametrize("passphrase", ["12345678", "äöüß"], ids=["eight_ascii_bytes", "four_chars_eight_bytes"])
def test_eight_byte_passphrase_is_used(make_service, tools, passphrase):
    service = make_service(env={"STOWBOX_HOTSPOT_PASSWORD": passphrase})
    assert tools.calls("nmcli")[0][-1] == passphrase
    assert hotspot_log(service) == [("INFO", "Created hotspot named Stow-Box")]


@pytest.mark.parametrize("stdout", [
    ACTIVATED + "Hint: the password is s3cret-passphrase\n",
    "Error: 802-11-wireless-security.psk: property is invalid: 's3cret-passphrase'.\n",
], ids=["success", "failure"])
def test_passphrase_never_reaches_the_log(make_service, tools, stdout):
    tools.answer("nmcli", stdout=stdout)
    service = make_service(env={"STOWBOX_HOTSPOT_PASSWORD": "s3cret-passphrase", "STOWBOX_LOG": "trace"})
    assert tools.calls("nmcli")[0][-1] == "s3cret-passphrase"
    assert "s3cret-passphrase" not in service.log()


def test_echoed_passphrase_is_masked(make_service, tools):
    tools.answer("nmcli", stdout="Error: psk 's3cret-passphrase' is invalid.\n", status=4)
    service = make_service(env={"STOWBOX_HOTSPOT_PASSWORD": "s3cret-passphrase"})
    assert hotspot_log(service) == [("ERROR", "Failed to start hotspot: Error: psk '********' is invalid.\n")]


def test_fallback_passphrase_when_the_variable_is_unset(make_service, tools):
    make_service(env={"STOWBOX_HOTSPOT_PASSWORD": None, "STOWBOX_FALLBACK_HOTSPOT_PASSWORD": "fallback-secret"})
    assert tools.calls("nmcli")[0][-1] == "fallback-secret"


@pytest.mark.parametrize("fallback, named", [
    (None, "STOWBOX_HOTSPOT_PASSWORD"),
    ("short", "STOWBOX_FALLBACK_HOTSPOT_PASSWORD"),
], ids=["none_configured", "fallback_too_short"])
def test_no_usable_passphrase_requests_no_hotspot(make_service, tools, fallback, named):
    service = make_service(env={"STOWBOX_HOTSPOT_PASSWORD": None, "STOWBOX_FALLBACK_HOTSPOT_PASSWORD": fallback})
    [(level, line)] = hotspot_log(service)
    assert level == "ERROR" and named in line
    assert tools.calls("nmcli") == []
    assert startup_errors(service) == ["Failed to start hotspot: failed to activate hotspot"]
    assert serves(service)
