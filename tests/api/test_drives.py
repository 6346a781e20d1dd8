"""GET, POST and DELETE /api/drives against fake lsblk, mount, chmod and umount."""
import json
import os
from pathlib import Path

import pytest

from loglines import isolate_path, messages

DRIVES = "stowbox::utils::drives"
FIXTURES = Path(__file__).resolve().parents[1] / "unit" / "fixtures" / "lsblk"
LSBLK_ARGS = ["-J", "-o", "UUID,NAME,LABEL,PATH,MOUNTPOINT,FSSIZE,FSUSED,MODE"]
BUSY = "umount: /srv/stowbox/mount/USB: target is busy.\n"
NOT_MOUNTED = "umount: /dev/sda1: not mounted.\n"


def auth(token):
    return {"X-Token": token}


def drive_log(service):
    return messages(service.log(), DRIVES)


def assert_error(response, status, text):
    assert (response.status_code, response.text) == (status, text)
    assert response.headers["Content-Type"] == "text/plain; charset=utf-8"


def assert_null(response):
    assert (response.status_code, response.text) == (200, "null")
    assert response.headers["Content-Type"] == "application/json"


# ---- GET ---------------------------------------------------------------------

def test_lists_shareable_partitions_with_the_mount_root(service, tools, token):
    tools.answer("lsblk", stdout=(FIXTURES / "board_with_usb_disks.json").read_bytes())

    response = service.get("/api/drives", headers=auth(token))

    assert response.status_code == 200
    assert response.headers["Content-Type"] == "application/json"
    root = os.path.realpath(service.workdir / "mount")
    expected = {
        "drives": [
            {"uuid": "5E1A-3C07", "name": "sda1", "label": "MUSIC", "path": "/dev/sda1",
             "mount": "/media/pi/MUSIC", "size": "29.8G", "used": "12.4G", "mode": "brw-rw----"},
            {"uuid": "9d2c6c11-7d3f-4c5e-8a4e-2b8f0f6a1d93", "name": "sda2", "label": "Fotos 2023 ü",
             "path": "/dev/sda2", "mount": None, "size": None, "used": None, "mode": "brw-rw----"},
            {"uuid": "b7e1f2a0-1c2d-4e3f-9a8b-7c6d5e4f3a21", "name": "sda4", "label": "backup",
             "path": "/dev/sda4", "mount": "/home/pi/mount/backup", "size": "97.9G", "used": "40K",
             "mode": "brw-rw----"},
        ],
        "mount_root": root,
    }
    # Compact, keys in the declared order.
    assert response.content.decode() == json.dumps(expected, separators=(",", ":"), ensure_ascii=False)
    assert tools.calls("lsblk") == [LSBLK_ARGS]
    assert os.path.isdir(root)


def test_board_without_external_drives_lists_nothing(service, tools, token):
    tools.answer("lsblk", stdout=(FIXTURES / "board_sd_card_only.json").read_bytes())
    response = service.get("/api/drives", headers=auth(token))
    assert response.status_code == 200
    assert response.json() == {"drives": [], "mount_root": os.path.realpath(service.workdir / "mount")}


def test_each_listing_runs_the_tool_again(service, tools, token):
    for _ in range(3):
        assert service.get("/api/drives", headers=auth(token)).status_code == 200
    assert tools.calls("lsblk") == [LSBLK_ARGS] * 3


def test_output_that_does_not_decode_is_a_parse_error(service, tools, token):
    tools.answer("lsblk", stdout=(FIXTURES / "malformed_children_not_array.json").read_bytes(), status=0)
    assert_error(service.get("/api/drives", headers=auth(token)), 500, "parse error")
    [(level, message)] = drive_log(service)
    assert level == "ERROR" and message.startswith("Failed to parse lsblk output: ")


def test_failing_status_with_valid_output_is_a_success(service, tools, token):
    tools.answer("lsblk", stdout='{"blockdevices": []}', stderr="lsblk: odd\n", status=1)
    assert service.get("/api/drives", headers=auth(token)).status_code == 200


def test_no_lsblk_on_path_is_an_io_error(make_service, tools):
    tools.remove("lsblk")
    service = make_service(env={"PATH": isolate_path(tools)})
    token = service.login()
    assert_error(service.get("/api/drives", headers=auth(token)), 500, "io error")
    assert drive_log(service) == [("ERROR", "Failed to execute lsblk command: No such file or directory")]


def test_dangling_mount_root_link_is_an_io_error(service, token):
    os.symlink("nowhere", service.workdir / "mount")
    assert_error(service.get("/api/drives", headers=auth(token)), 500, "io error")
    assert drive_log(service) == []


# ---- POST --------------------------------------------------------------------

def test_mount_shares_the_partition_read_write(service, tools, token):
    response = service.post("/api/drives", headers=auth(token), json={"path": "/dev/sda1", "name": "USB"})

    assert_null(response)
    assert tools.calls("mount") == [["-o", "rw", "/dev/sda1", "mount/USB"]]
    assert tools.calls("chmod") == [["a+rw", "mount/USB"]]
    assert (service.workdir / "mount" / "USB").is_dir()
    assert drive_log(service) == []


def test_extra_keys_in_the_body_are_ignored(service, tools, token):
    body = {"path": "/dev/sda1", "name": "USB", "label": "other", "force": True}
    assert_null(service.post("/api/drives", headers=auth(token), json=body))
    assert tools.calls("mount") == [["-o", "rw", "/dev/sda1", "mount/USB"]]


@pytest.mark.parametrize("body, headers", [
    (json.dumps({"path": "/dev/sda1"}), {"Content-Type": "application/json"}),
    (json.dumps({"path": "/dev/sda1", "name": 7}), {"Content-Type": "application/json"}),
    (json.dumps({"path": "/dev/sda1", "name": "USB"}), {}),
], ids=["name_missing", "name_number", "no_content_type"])
@pytest.mark.parametrize("method", ["POST", "DELETE"])
def test_bodies_the_reader_refuses_run_nothing(service, tools, token, method, body, headers):
    response = service.request(method, "/api/drives", data=body, headers={**auth(token), **headers})
    assert response.status_code == 400
    assert tools.calls("mount") == tools.calls("umount") == tools.calls("chmod") == []
    assert not (service.workdir / "mount").exists()


def install_missing_tool(make_service, tools, tool):
    tools.remove(tool)
    return make_service(env={"PATH": isolate_path(tools)})


MOUNT_ROWS = [
    # (id, tool answers, tool to remove, status text, log, tools that ran)
    ("mount_fails", {"mount": dict(stderr="mount: /x/mount/USB: special device /dev/sda1 does not exist.\n",
                                   status=32)}, None,
     "mount error", [("WARN", "Failed to mount drive mount: /x/mount/USB: special device /dev/sda1 does not exist.\n")],
     ["mount"]),
    ("mount_stderr_not_utf8", {"mount": dict(stderr=b"mount: \xff\xfe\n", status=32)}, None,
     "mount error", [("WARN", "Failed to mount drive Failed to parse stderr")], ["mount"]),
    ("mount_missing", {}, "mount",
     "io error", [("ERROR", "Failed to execute mount command: No such file or directory")], []),
    ("chmod_missing", {}, "chmod",
     "io error", [("ERROR", "Failed to execute chmod command: No such file or directory")], ["mount"]),
    ("chmod_fails", {"chmod": dict(stderr="chmod: changing permissions of 'mount/USB': Read-only file system\n",
                                   status=1)}, None,
     "mount error",
     [("WARN", "Failed to change mounted drive permissions chmod: changing permissions of 'mount/USB': "
               "Read-only file system\n")],
     ["mount", "chmod"]),
]


@pytest.mark.parametrize("answers, missing, text, log, ran", [row[1:] for row in MOUNT_ROWS],
                         ids=[row[0] for row in MOUNT_ROWS])
def test_mount_failure_rows(make_service, tools, answers, missing, text, log, ran):
    for tool, answer in answers.items():
        tools.answer(tool, **answer)
    service = install_missing_tool(make_service, tools, missing) if missing else make_service()
    token = service.login()

    response = service.post("/api/drives", headers=auth(token), json={"path": "/dev/sda1", "name": "USB"})

    assert_error(response, 500, text)
    assert drive_log(service) == log
    assert [tool for tool in ("mount", "chmod") if tools.calls(tool)] == ran
    # Nothing is undone: the directory stays (and, after chmod, the mount).
    assert (service.workdir / "mount" / "USB").is_dir()


def test_mount_root_that_cannot_be_created(service, tools, token):
    os.symlink("nowhere", service.workdir / "mount")
    response = service.post("/api/drives", headers=auth(token), json={"path": "/dev/sda1", "name": "USB"})
    assert_error(response, 500, "mount error")
    assert drive_log(service) == [("ERROR", "Failed to create mount target parent directory: File exists")]
    assert tools.calls("mount") == []


def test_drive_directory_that_cannot_be_created(service, tools, token):
    (service.workdir / "mount").write_text("a file, not a directory")
    response = service.post("/api/drives", headers=auth(token), json={"path": "/dev/sda1", "name": "USB"})
    assert_error(response, 500, "mount error")
    assert drive_log(service) == [("ERROR", "Failed to create mount target directory: Not a directory")]
    assert tools.calls("mount") == []


REFUSED = [
    ("/dev/sda1", ""), ("/dev/sda1", "."), ("/dev/sda1", ".."), ("/dev/sda1", "a/b"),
    ("/dev/sda1", "../../etc"), ("/dev/sda1", "/"), ("/dev/sda1", "..\u0000"),
    ("-o", "USB"), ("--bind", "USB"), ("-", "USB"),
]


@pytest.mark.parametrize("path, name", REFUSED)
@pytest.mark.parametrize("method, text", [("POST", "mount error"), ("DELETE", "unmount error")])
def test_refused_arguments_touch_nothing(service, tools, token, method, text, path, name):
    response = service.request(method, "/api/drives", headers=auth(token), json={"path": path, "name": name})

    assert_error(response, 500, text)
    assert tools.calls("mount") == tools.calls("chmod") == tools.calls("umount") == []
    assert sorted(os.listdir(service.workdir)) == []
    assert drive_log(service) == []


# ---- DELETE ------------------------------------------------------------------

def removed_line(service, name="USB"):
    return ("INFO", f"Removed directory of unmounted drive: {os.path.realpath(service.workdir / 'mount')}/{name}")


def test_unmount_removes_the_empty_directory(service, tools, token):
    (service.workdir / "mount" / "USB").mkdir(parents=True)

    assert_null(service.delete("/api/drives", headers=auth(token), json={"path": "/dev/sda1", "name": "USB"}))

    assert tools.calls("umount") == [["/dev/sda1"]]
    assert not (service.workdir / "mount" / "USB").exists()
    assert drive_log(service) == [removed_line(service)]


def test_unmount_of_a_drive_mounted_elsewhere_leaves_other_directories(service, tools, token):
    (service.workdir / "mount" / "Other").mkdir(parents=True)
    assert_null(service.delete("/api/drives", headers=auth(token), json={"path": "/dev/sdb1", "name": "USB"}))
    assert tools.calls("umount") == [["/dev/sdb1"]]
    assert (service.workdir / "mount" / "Other").is_dir()
    assert drive_log(service) == []


def test_busy_drive_keeps_its_directory(service, tools, token):
    (service.workdir / "mount" / "USB").mkdir(parents=True)
    (service.workdir / "mount" / "USB" / "song.mp3").write_bytes(b"\x00" * 16)
    tools.answer("umount", stderr=BUSY, status=32)

    response = service.delete("/api/drives", headers=auth(token), json={"path": "/dev/sda1", "name": "USB"})

    assert_error(response, 500, "Target device is busy cannot unmount")
    assert (service.workdir / "mount" / "USB" / "song.mp3").exists()
    assert drive_log(service) == []


def test_failed_unmount_still_cleans_up_an_empty_leftover(service, tools, token):
    # What a failed mount leaves behind.
    tools.answer("mount", stderr="mount: /x: wrong fs type.\n", status=32)
    assert_error(service.post("/api/drives", headers=auth(token), json={"path": "/dev/sda1", "name": "USB"}),
                 500, "mount error")
    assert (service.workdir / "mount" / "USB").is_dir()
    tools.answer("umount", stderr=NOT_MOUNTED, status=32)

    response = service.delete("/api/drives", headers=auth(token), json={"path": "/dev/sda1", "name": "USB"})

    assert_error(response, 500, "unmount error")
    assert not (service.workdir / "mount" / "USB").exists()
    assert drive_log(service) == [("WARN", "Failed to mount drive mount: /x: wrong fs type.\n"),
                                  removed_line(service),
                                  ("WARN", "Failed to unmount drive " + NOT_MOUNTED)]


def test_unmount_tool_missing_is_an_io_error(make_service, tools):
    service = install_missing_tool(make_service, tools, "umount")
    (service.workdir / "mount" / "USB").mkdir(parents=True)
    token = service.login()

    response = service.delete("/api/drives", headers=auth(token), json={"path": "/dev/sda1", "name": "USB"})

    assert_error(response, 500, "io error")
    assert drive_log(service) == [
        ("ERROR", "Failed to execute unmount on /dev/sda1 command: No such file or directory")]
    assert (service.workdir / "mount" / "USB").is_dir()


def test_unreadable_drive_directory_is_an_io_error_even_after_a_good_unmount(service, tools, token):
    (service.workdir / "mount").mkdir()
    (service.workdir / "mount" / "USB").write_text("not a directory")
    response = service.delete("/api/drives", headers=auth(token), json={"path": "/dev/sda1", "name": "USB"})
    assert_error(response, 500, "io error")
    assert tools.calls("umount") == [["/dev/sda1"]]
