"""A small SMTP server for the mail tests.

Listens on a free loopback port, prints the port on the first line of standard output and
saves every accepted message as NNNN.eml (the raw data) with NNNN.json (the envelope) in the
folder given. Stops when standard input closes.

  smtp_sink.py FOLDER [--refuse-rcpt] [--refuse-data] [--auth USER:PASSWORD]
               [--starttls CERT KEY]

With --starttls the server offers STARTTLS with that certificate (PEM) and key, and takes
neither mail nor a login before it.
"""
import asyncio
import json
import os
import logging
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Saver:
    def __init__(self, folder, refuse_rcpt, refuse_data):
        self.folder = folder
        self.refuse_rcpt = refuse_rcpt
        self.refuse_data = refuse_data
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.refuse_rcpt:
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.refuse_data:
            return "554 5.7.1 message rejected"
        self.count += 1
        stem = os.path.join(self.folder, "%04d" % self.count)
        with open(stem + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(stem + ".json", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, f)
        return "250 OK saved"


def main():
    # The test server may take AUTH without TLS; its warnings about that are expected.
    warnings.simplefilter("ignore")
    # A client that refuses the certificate ends its session with an error the tests expect.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    folder = sys.argv[1]
    args = sys.argv[2:]
    credentials = None
    if "--auth" in args:
        credentials = args[args.index("--auth") + 1].encode().split(b":", 1)
    handler = Saver(folder, "--refuse-rcpt" in args, "--refuse-data" in args)
    tls = None
    if "--starttls" in args:
        at = args.index("--starttls")
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args[at + 1], args[at + 2])

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and [auth_data.login, auth_data.password] == credentials
        return AuthResult(success=ok, handled=False)

    def factory():
        options = {}
        if tls is not None:
            options = {"tls_context": tls, "require_starttls": True}
        if credentials is None:
            return SMTP(handler, **options)
        return SMTP(handler, authenticator=authenticator, auth_required=True,
                    auth_require_tls=tls is not None, **options)

    async def serve():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(factory, "127.0.0.1", 0)
        print(server.sockets[0].getsockname()[1], flush=True)
        # Standard input closing (the test ending, or dying) stops the server.
        await loop.run_in_executor(None, sys.stdin.buffer.read)
        server.close()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
