"""Reads one .eml file with Python's email package and prints what a reader sees, as JSON:
headers decoded, the text body, the attachments (name, type, bytes in hex), parser defects
and the shape of the raw lines.

  read_eml.py FILE
"""
import json
import sys
from email import policy
from email.parser import BytesParser


def main():
    raw = open(sys.argv[1], "rb").read()
    msg = BytesParser(policy=policy.default).parsebytes(raw)
    lines = raw.split(b"\r\n")
    out = {
        "headers": {k: str(v) for k, v in msg.items()},
        "header_names": [k for k in msg.keys()],
        "to": [a.addr_spec for a in msg["To"].addresses] if msg["To"] else [],
        "from": [a.addr_spec for a in msg["From"].addresses] if msg["From"] else [],
        "multipart": msg.is_multipart(),
        "content_type": msg.get_content_type(),
        "defects": [type(d).__name__ for d in msg.defects],
        "bare_lf": raw.replace(b"\r\n", b"").count(b"\n"),
        "bare_cr": raw.replace(b"\r\n", b"").count(b"\r"),
        "longest_line": max(len(l) for l in lines),
        "long_lines": [l.decode("latin-1") for l in lines if len(l) > 76],
        "body": None,
        "attachments": [],
    }
    body = msg.get_body(preferencelist=("plain",))
    if body is not None:
        out["body"] = body.get_content().replace("\r\n", "\n")
        out["body_charset"] = body.get_content_charset()
    for part in msg.iter_attachments():
        out["attachments"].append({
            "filename": part.get_filename(),
            "content_type": part.get_content_type(),
            "hex": part.get_payload(decode=True).hex(),
            "defects": [type(d).__name__ for d in part.defects],
        })
    for part in msg.walk():
        out["defects"] += [type(d).__name__ for d in part.defects]
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
