"""Raw-socket HTTP for cases that a client library would not send."""
import socket


def connect(service, timeout: float = 10.0) -> socket.socket:
    sock = socket.create_connection(("127.0.0.1", service.port), timeout=timeout)
    return sock


def read_response(sock: socket.socket) -> tuple[int, dict, bytes]:
    """Reads one response (Content-Length framed). Returns (status, headers, body)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError(f"closed before a full head: {data!r}")
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    while len(rest) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        rest += chunk
    return status, headers, rest[:length]


def exchange(service, raw: bytes, timeout: float = 10.0) -> tuple[int, dict, bytes]:
    with connect(service, timeout) as sock:
        sock.sendall(raw)
        return read_response(sock)


def is_closed(sock: socket.socket) -> bool:
    """True when the peer has closed (reads end of stream or a reset)."""
    try:
        return sock.recv(1) == b""
    except ConnectionResetError:
        return True
