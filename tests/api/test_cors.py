"""The permissive cross-origin layer around the whole application."""
import pytest

ORIGIN = "http://phone.example"
VARY = "Origin, Access-Control-Request-Method, Access-Control-Request-Headers"


def test_preflight_is_answered_without_the_guard(service):
    response = service.request("OPTIONS", "/api/drives", headers={
        "Origin": ORIGIN, "Access-Control-Request-Method": "DELETE",
        "Access-Control-Request-Headers": "x-token, content-type"})
    assert response.status_code == 200
    assert response.content == b""
    headers = response.headers
    assert headers["access-control-allow-origin"] == ORIGIN
    assert headers["access-control-allow-headers"] == "x-token, content-type"
    assert headers["access-control-allow-credentials"] == "true"
    assert headers["access-control-max-age"] == "3600"
    assert headers["vary"] == VARY
    assert set(headers["access-control-allow-methods"].split(", ")) == {
        "GET", "POST", "PUT", "DELETE", "HEAD", "OPTIONS", "CONNECT", "PATCH", "TRACE"}


@pytest.mark.parametrize("method, text", [
    (None, "Request header `Access-Control-Request-Method` is required but is missing"),
    ("NOT A METHOD", "Request header `Access-Control-Request-Method` has an invalid value"),
    ("PURGE", "Requested method is not allowed"),
])
def test_preflight_refusals(service, method, text):
    headers = {"Origin": ORIGIN}
    if method is not None:
        headers["Access-Control-Request-Method"] = method
    for path in ("/api/drives", "/", "/api/auth"):
        response = service.request("OPTIONS", path, headers=headers)
        assert (response.status_code, response.text) == (400, text)
        assert "content-type" not in response.headers
        assert "access-control-allow-origin" not in response.headers


def test_answers_to_requests_with_an_origin_carry_the_headers(service, token):
    cases = [
        ("GET", "/api/auth", {"X-Token": token}, 200),     # a handler's success
        ("POST", "/api/auth", {}, 400),                     # the body reader's refusal
        ("GET", "/api/nothing", {"X-Token": token}, 404),  # no route
        ("POST", "/elsewhere", {}, 404),
    ]
    for method, path, extra, status in cases:
        response = service.request(method, path, headers={"Origin": ORIGIN, **extra})
        assert response.status_code == status, (method, path)
        assert response.headers["access-control-allow-origin"] == ORIGIN
        assert response.headers["access-control-allow-credentials"] == "true"
        assert response.headers["vary"] == VARY
        exposed = response.headers["access-control-expose-headers"].split(", ")
        assert "origin" in exposed


def test_guard_refusal_and_requests_without_origin_have_no_headers(service, token):
    refused = service.get("/api/drives", headers={"Origin": ORIGIN})
    assert (refused.status_code, refused.text) == (400, "missing token")
    plain = service.get("/api/auth", headers={"X-Token": token})
    for response in (refused, plain):
        assert not [h for h in response.headers if h.lower().startswith("access-control-")]
        assert "vary" not in response.headers
