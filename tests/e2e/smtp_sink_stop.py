"""The SMTP test server of the mail tests (tests/platform/mail/smtp_sink.py), stopped after
accepted a number of messages: it then closes its listening socket, so that later connections
are refused, as with a server taken down in the middle of a run.

Prints the port on the first line of standard output; stops when standard input closes.

  smtp_sink_stop.py FOLDER COUNT
"""
import asyncio
import logging
import os
import sys
import warnings

sys.path.insert(
    0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "mail"))

from aiosmtpd.smtp import SMTP  # noqa: E402
from smtp_sink import Saver  # noqa: E402


class StopAfter(Saver):
    def __init__(self, folder, limit):
        super().__init__(folder, False, False)
        self.limit = limit
        self.server = None

    async def handle_DATA(self, server, session, envelope):
        reply = await super().handle_DATA(server, session, envelope)
        if self.count >= self.limit and self.server is not None:
            self.server.close()
        return reply


def main():
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    handler = StopAfter(sys.argv[1], int(sys.argv[2]))

    async def serve():
        loop = asyncio.get_running_loop()
        handler.server = await loop.create_server(lambda: SMTP(handler), "127.0.0.1", 0)
        print(handler.server.sockets[0].getsockname()[1], flush=True)
        await loop.run_in_executor(None, sys.stdin.buffer.read)
        handler.server.close()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
