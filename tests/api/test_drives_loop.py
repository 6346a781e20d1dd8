"""Mount and unmount through the API with the real mount, chmod and umount, on
loop devices backed by small image files.

Needs root, loop devices and the ext4 and squashfs drivers; skips with the
reason where they are missing. Every device and mount made here is undone by
fixture finalizers, also when a test fails half-way.
"""
import os
import shutil
import stat
import subprocess
from pathlib import Path

import pytest

from loglines import messages

DRIVES = "stowbox::utils::drives"


def run(*argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kw)


def why_loop_devices_are_unusable():
    if os.geteuid() != 0:
        return "mounting needs root"
    for tool in ("losetup", "mount", "umount", "chmod", "mkfs.ext4", "mksquashfs", "debugfs"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    if not Path("/dev/loop-control").exists():
        return "no /dev/loop-control: this kernel or container offers no loop devices"
    filesystems = Path("/proc/filesystems").read_text().split()
    for fs in ("ext4", "squashfs"):
        if fs not in filesystems:
            return f"the kernel has no {fs} driver"
    probe = subprocess.run(["losetup", "-f"], capture_output=True, text=True)
    if probe.returncode != 0:
        return f"no free loop device: {probe.stderr.strip()}"
    return None


pytestmark = pytest.mark.skipif(why_loop_devices_are_unusable() is not None,
                                reason=str(why_loop_devices_are_unusable()))


def mount_points_of(device: str):
    """Where `device` is mounted now, deepest first."""
    points = []
    for line in Path("/proc/self/mounts").read_text().splitlines():
        source, target = line.split()[:2]
        if source == device:
            points.append(target.replace("\\040", " "))
    return sorted(points, key=len, reverse=True)


@pytest.fixture
def attach(request):
    """Attaches an image file to a free loop device; the device is unmounted
    wherever it is and detached again at the end, whatever happened."""
    def attach_image(image: Path) -> str:
        device = run("losetup", "--find", "--show", str(image)).stdout.strip()

        def detach():
            for point in mount_points_of(device):
                subprocess.run(["umount", "-l", point], capture_output=True)
            subprocess.run(["losetup", "-d", device], capture_output=True)

        request.addfinalizer(detach)
        return device

    return attach_image


@pytest.fixture
def holders(request):
    """Processes that keep a directory busy; all are ended at the end."""
    started = []

    def hold(directory: Path):
        process = subprocess.Popen(["sleep", "300"], cwd=directory)
        started.append(process)
        return process

    def end_all():
        for process in started:
            process.kill()
            process.wait()

    request.addfinalizer(end_all)
    return hold


@pytest.fixture
def real_tools_service(make_service, tools):
    """The service with the system's mount, chmod and umount (the fake lsblk
    and nmcli stay)."""
    for tool in ("mount", "chmod", "umount"):
        tools.remove(tool)
    return make_service()


def ext4_image(path: Path) -> Path:
    with open(path, "wb") as image:
        image.truncate(16 * 1024 * 1024)
    run("mkfs.ext4", "-q", "-F", "-L", "STOWTEST", str(path))
    return path


def drive_log(service):
    return messages(service.log(), DRIVES)


def test_ext4_drive_is_shared_used_and_unshared(real_tools_service, attach, holders, tmp_path):
    service = real_tools_service
    token = service.login()
    headers = {"X-Token": token}
    image = ext4_image(tmp_path / "drive.img")
    device = attach(image)
    body = {"path": device, "name": "STOWTEST"}
    directory = service.workdir / "mount" / "STOWTEST"

    response = service.post("/api/drives", headers=headers, json=body)
    assert (response.status_code, response.text) == (200, "null"), service.log()

    assert os.path.ismount(directory)
    assert stat.S_IMODE(directory.stat().st_mode) & 0o666 == 0o666
    (directory / "hello.txt").write_text("written through the share\n")
    assert (directory / "hello.txt").read_text() == "written through the share\n"

    (directory / "inside").mkdir()
    holder = holders(directory / "inside")
    response = service.delete("/api/drives", headers=headers, json=body)
    assert (response.status_code, response.text) == (500, "Target device is busy cannot unmount")
    assert os.path.ismount(directory)
    holder.kill()
    holder.wait()

    response = service.delete("/api/drives", headers=headers, json=body)
    assert (response.status_code, response.text) == (200, "null"), service.log()
    assert not directory.exists()
    assert mount_points_of(device) == []
    assert ("INFO", f"Removed directory of unmounted drive: {os.path.realpath(directory)}") in drive_log(service)
    # The file went to the image, not to the directory that is now gone.
    assert run("debugfs", "-R", "cat /hello.txt", str(image)).stdout == "written through the share\n"


def test_squashfs_mounts_read_only_so_chmod_fails(real_tools_service, attach, tmp_path):
    service = real_tools_service
    token = service.login()
    content = tmp_path / "content"
    content.mkdir()
    (content / "readme.txt").write_text("read-only\n")
    image = tmp_path / "drive.sqfs"
    run("mksquashfs", str(content), str(image), "-quiet", "-noappend")
    device = attach(image)
    body = {"path": device, "name": "squash"}
    directory = service.workdir / "mount" / "squash"

    response = service.post("/api/drives", headers={"X-Token": token}, json=body)

    assert (response.status_code, response.text) == (500, "mount error")
    # The mount is not undone.
    assert os.path.ismount(directory)
    assert (directory / "readme.txt").read_text() == "read-only\n"
    [(level, line)] = [entry for entry in drive_log(service) if entry[0] != "INFO"]
    assert level == "WARN"
    assert line.startswith("Failed to change mounted drive permissions chmod: ")
    assert "Read-only file system" in line

    response = service.delete("/api/drives", headers={"X-Token": token}, json=body)
    assert (response.status_code, response.text) == (200, "null"), service.log()
    assert not directory.exists()


def test_device_without_file_system_leaves_the_empty_directory_until_unmount(real_tools_service, attach, tmp_path):
    service = real_tools_service
    token = service.login()
    image = tmp_path / "blank.img"
    with open(image, "wb") as blank:
        blank.truncate(4 * 1024 * 1024)
    device = attach(image)
    body = {"path": device, "name": "blank"}
    directory = service.workdir / "mount" / "blank"

    response = service.post("/api/drives", headers={"X-Token": token}, json=body)

    assert (response.status_code, response.text) == (500, "mount error")
    assert directory.is_dir() and not os.path.ismount(directory)
    assert list(directory.iterdir()) == []
    [(level, line)] = drive_log(service)
    assert level == "WARN" and line.startswith("Failed to mount drive mount: ")

    response = service.delete("/api/drives", headers={"X-Token": token}, json=body)
    assert (response.status_code, response.text) == (500, "unmount error")
    assert not directory.exists()
    removed, failed = drive_log(service)[1:]
    assert removed == ("INFO", f"Removed directory of unmounted drive: {os.path.realpath(directory)}")
    assert failed[0] == "WARN" and failed[1].startswith("Failed to unmount drive umount: ")


def test_busy_drive_with_an_empty_file_system_is_an_io_error(real_tools_service, attach, holders, tmp_path):
    # The failed unmount leaves the drive mounted; its directory then looks
    # empty, and removing it fails because it is still a mount point.
    service = real_tools_service
    token = service.login()
    device = attach(ext4_image(tmp_path / "drive.img"))
    body = {"path": device, "name": "empty"}
    directory = service.workdir / "mount" / "empty"
    response = service.post("/api/drives", headers={"X-Token": token}, json=body)
    assert (response.status_code, response.text) == (200, "null"), service.log()
    (directory / "lost+found").rmdir()
    holders(directory)

    response = service.delete("/api/drives", headers={"X-Token": token}, json=body)

    assert (response.status_code, response.text) == (500, "io error")
    assert os.path.ismount(directory)
