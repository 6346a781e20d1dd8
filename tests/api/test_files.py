"""POST /api/files from outside the process, against a mount root that the
tests fill with ordinary directories (nothing is really mounted)."""
import json
import os
import stat
from pathlib import Path

import pytest

OUTSIDE = (400, "path outside mount root")
NOT_DIRECTORY = (400, "path was not a directory")
IO_ERROR = (500, "io error")


def list_files(service, token, drive_path, path):
    return service.post("/api/files", json={"drive_path": str(drive_path), "path": path},
                        headers={"X-Token": token})


def listing(response) -> dict:
    """name -> (is folder, size or None, permissions), after checking the shape."""
    assert response.status_code == 200, response.text
    assert response.headers["Content-Type"] == "application/json"
    body = response.json()
    assert list(body) == ["folders", "files"]
    entries = {}
    for folder in body["folders"]:
        assert list(folder) == ["name", "permissions"]
        entries[folder["name"]] = (True, None, folder["permissions"])
    for file in body["files"]:
        assert list(file) == ["name", "size", "permissions"]
        entries[file["name"]] = (False, file["size"], file["permissions"])
    assert len(entries) == len(body["folders"]) + len(body["files"]), "a name was listed twice"
    return entries


def on_disk(directory: Path) -> dict:
    """The same view, taken with lstat."""
    entries = {}
    for name in os.listdir(directory):
        status = os.lstat(directory / name)
        folder = stat.S_ISDIR(status.st_mode)
        entries[name] = (folder, None if folder else status.st_size, status.st_mode)
    return entries


@pytest.fixture
def tree(service):
    """mount/drive with a little of everything, mount/other, a sibling mount2
    and a directory outside the mount root."""
    work = service.workdir
    root = work / "mount"
    drive = root / "drive"
    (drive / "sub" / "deeper").mkdir(parents=True)
    (drive / "empty").mkdir()
    (root / "other").mkdir()
    (work / "mount2" / "secret").mkdir(parents=True)
    (work / "outside").mkdir()
    (drive / "notes.txt").write_text("hello")
    (drive / ".hidden").write_text("")
    os.mkfifo(drive / "fifo", 0o600)
    os.symlink("notes.txt", drive / "link-in")
    os.symlink("sub", drive / "link-dir")
    os.symlink("../../outside", drive / "link-out")
    os.chmod(drive / "sub", 0o750)
    os.chmod(drive / "notes.txt", 0o640)
    return root


def test_drive_top_directory_lists_every_entry_with_its_own_status(service, token, tree):
    drive = tree / "drive"
    entries = listing(list_files(service, token, os.path.realpath(drive), ""))
    assert entries == on_disk(drive)
    # Spelled out: hidden names are listed, links are files with their own
    # length and mode, and the mode word keeps its file-type bits.
    assert entries["sub"] == (True, None, stat.S_IFDIR | 0o750)
    assert entries["notes.txt"] == (False, 5, stat.S_IFREG | 0o640)
    assert entries["link-in"] == (False, len("notes.txt"), stat.S_IFLNK | 0o777)
    assert entries["link-dir"] == (False, len("sub"), stat.S_IFLNK | 0o777)
    assert entries["fifo"][2] == stat.S_IFIFO | 0o600
    assert ".hidden" in entries


def test_empty_directory_gives_two_empty_lists(service, token, tree):
    response = list_files(service, token, tree / "drive", "empty")
    assert response.status_code == 200
    assert response.text == '{"folders":[],"files":[]}'


def test_mount_root_itself_lists_the_drive_directories(service, token, tree):
    for drive_path, path in ((os.path.realpath(tree), ""), (tree / "drive", ".."), ("mount", "")):
        entries = listing(list_files(service, token, drive_path, path))
        assert sorted(entries) == ["drive", "other"], (drive_path, path)


def test_missing_mount_root_is_created_and_listed(service, token):
    assert not (service.workdir / "mount").exists()
    response = list_files(service, token, "mount", "")
    assert response.text == '{"folders":[],"files":[]}'
    assert (service.workdir / "mount").is_dir()


def test_paths_resolve_inside_the_drive(service, token, tree):
    drive = tree / "drive"
    cases = [
        (drive, "sub", ["deeper"]),
        (drive, "sub/", ["deeper"]),
        (drive, "./sub/deeper/..", ["deeper"]),
        (drive, str(drive / "sub"), ["deeper"]),  # absolute, but inside
        (drive, "link-dir", ["deeper"]),  # a link that stays inside
        ("mount/drive", "sub", ["deeper"]),  # relative to the working directory
    ]
    for drive_path, path, names in cases:
        entries = listing(list_files(service, token, drive_path, path))
        assert sorted(entries) == names, (drive_path, path)


def test_refusals(service, token, tree):
    drive = tree / "drive"
    work = service.workdir
    cases = [
        (drive, "../..", OUTSIDE),
        (drive, "../../outside", OUTSIDE),
        (drive, "/etc", OUTSIDE),
        (drive, "/", OUTSIDE),
        (drive, "link-out", OUTSIDE),
        (work / "mount2", "", OUTSIDE),
        (tree, "../mount2/secret", OUTSIDE),
        (work / "outside", "", OUTSIDE),
        (drive, "notes.txt", NOT_DIRECTORY),
        (drive, "link-in", NOT_DIRECTORY),
        (drive, "fifo", NOT_DIRECTORY),
        (drive, "missing", IO_ERROR),
        (drive, "../../../no/such/place", IO_ERROR),  # missing and outside
        (drive, "/no/such/place", IO_ERROR),
        (drive / "notes.txt", "", IO_ERROR),  # the trailing separator fails
        ("", "", IO_ERROR),
        (drive, "sub\0/../..", IO_ERROR),  # cut at the NUL it would name "sub"
    ]
    for drive_path, path, (status, text) in cases:
        response = list_files(service, token, drive_path, path)
        assert (response.status_code, response.text) == (status, text), (drive_path, path)
        assert response.headers["Content-Type"] == "text/plain; charset=utf-8"


def test_names_that_are_not_utf8_get_replacement_characters(service, token, tree):
    directory = tree / "drive" / "empty"
    raw = os.fsencode(directory)
    os.close(os.open(raw + b"/caf\xe9.txt", os.O_CREAT | os.O_WRONLY, 0o644))
    os.mkdir(raw + b"/\xff\xfe-dir")
    os.close(os.open(raw + b"/\xe2\x82 cut, \xe2\x82\xac whole", os.O_CREAT | os.O_WRONLY, 0o644))
    response = list_files(service, token, directory, "")
    response.content.decode("utf-8")  # strict: the body itself is valid UTF-8
    entries = listing(response)
    assert sorted(entries) == sorted(["caf\ufffd.txt", "\ufffd\ufffd-dir", "\ufffd cut, \u20ac whole"])
    assert entries["\ufffd\ufffd-dir"][0] is True


def test_names_with_json_special_characters_round_trip(service, token, tree):
    directory = tree / "drive" / "empty"
    names = ['quote"d', "back\\slash", "new\nline", "tab\t\x01\x1f", "\u00e9\u20ac\U0001F600"]
    for name in names:
        (directory / name).write_text("")
    assert sorted(listing(list_files(service, token, directory, ""))) == sorted(names)


def test_sparse_file_past_4_gib_reports_its_exact_size(service, token, tree):
    size = (5 << 30) + 3
    path = tree / "drive" / "empty" / "disk.img"
    with open(path, "wb") as file:
        file.truncate(size)
    entries = listing(list_files(service, token, tree / "drive", "empty"))
    assert entries["disk.img"][1] == size


def test_body_refusals(service, token, tree):
    drive = str(tree / "drive")
    headers = {"X-Token": token, "Content-Type": "application/json"}
    bodies = [
        json.dumps({"drive_path": drive}),
        json.dumps({"path": ""}),
        '{"path":"","drive_path":"%s","path":"sub"}' % drive,
        '{"path":"","drive_path":"%s","drive_path":"%s"}' % (drive, drive),
        json.dumps({"path": 1, "drive_path": drive}),
        json.dumps({"path": "", "drive_path": None}),
        json.dumps([drive, ""]),
        '{"path":"","drive_path":',
    ]
    for body in bodies:
        response = service.post("/api/files", data=body, headers=headers)
        assert response.status_code == 400, body
        assert response.text.startswith("Json deserialize error: "), (body, response.text)

    # Fields beyond the two are ignored.
    body = json.dumps({"path": "empty", "drive_path": drive, "extra": {"x": [1]}})
    response = service.post("/api/files", data=body, headers=headers)
    assert response.text == '{"folders":[],"files":[]}'


def test_token_guard_answers_before_the_listing(service, tree):
    response = service.post("/api/files", json={"drive_path": str(tree), "path": ""})
    assert (response.status_code, response.text) == (400, "missing token")
    response = service.post("/api/files", json={"drive_path": str(tree), "path": ""}, headers={"X-Token": "x" * 48})
    assert (response.status_code, response.text) == (401, "invalid token")


def test_hundred_thousand_entries_list_in_one_response(service, token, tree):
    directory = tree / "drive" / "big"
    directory.mkdir()
    raw = os.fsencode(directory)
    folders = {f"dir-{i:05}" for i in range(1000)}
    files = {f"file-{i:06}.dat" for i in range(99_000)}
    for name in folders:
        os.mkdir(raw + b"/" + name.encode())
    for name in files:
        os.close(os.open(raw + b"/" + name.encode(), os.O_CREAT | os.O_WRONLY, 0o644))
    body = list_files(service, token, tree / "drive", "big").json()
    assert {f["name"] for f in body["folders"]} == folders
    assert {f["name"] for f in body["files"]} == files
    assert all(f["size"] == 0 and f["permissions"] == stat.S_IFREG | 0o644 for f in body["files"])
