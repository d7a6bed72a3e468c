"""An SMTP server on loopback for the email tests (aiosmtpd; run with /usr/bin/python3).

Listens on 127.0.0.1 on a free port and prints "port N" once it accepts connections. Every
message it accepts is stored in OUT/N/ (N = 1, 2, ...) before the server answers the DATA
command: envelope.txt (the MAIL FROM address, then one RCPT TO address per line), message.eml
(the message as received), headers.txt (From, To, Reply-To and Subject, decoded, one
"Name: value" per line), body.txt (the text part, decoded) and attachment/NAME (each attached
file, decoded). Runs until it gets SIGTERM or SIGINT.

Options:
  --out DIR              where the messages go
  --cert FILE --key FILE certificate and key: STARTTLS is offered (or, with --implicit-tls,
                         the whole connection is TLS)
  --require-starttls     refuse everything but EHLO, NOOP, QUIT and STARTTLS before TLS
  --implicit-tls         TLS from the first byte (port-465 style)
  --auth USER:PASSWORD   require AUTH with these credentials (only over TLS)
  --silent-at WHEN       fall silent (keep the connection, answer nothing more): "data" at the
                         DATA command, "end" once the whole message has arrived (it is stored
                         first); prints "silent at WHEN" when it does, then "got LINE" for each
                         line the client still sends and "closed" when the client closes
"""

import argparse
import asyncio
import email
import email.header
import email.policy
import logging
import os
import signal
import ssl
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def decoded(value):
    return str(email.header.make_header(email.header.decode_header(value))) if value else ""


async def fall_silent(reader, when):
    print("silent at %s" % when, flush=True)
    try:
        while True:
            line = await reader.readline()
            if not line:
                break
            print("got %s" % line.decode("latin-1").rstrip("\r\n"), flush=True)
    finally:
        print("closed", flush=True)
    await asyncio.Event().wait()


class SilentAtData(SMTP):
    async def smtp_DATA(self, arg):
        await fall_silent(self._reader, "data")


class Store:
    def __init__(self, out, silent_at_end=False):
        self.out = out
        self.count = 0
        self.silent_at_end = silent_at_end

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        folder = os.path.join(self.out, str(self.count))
        os.makedirs(os.path.join(folder, "attachment"))
        with open(os.path.join(folder, "envelope.txt"), "w") as f:
            f.write(envelope.mail_from + "\n")
            for rcpt in envelope.rcpt_tos:
                f.write(rcpt + "\n")
        raw = envelope.original_content
        with open(os.path.join(folder, "message.eml"), "wb") as f:
            f.write(raw)
        message = email.message_from_bytes(raw, policy=email.policy.compat32)
        with open(os.path.join(folder, "headers.txt"), "w", encoding="utf-8") as f:
            for name in ("From", "To", "Reply-To", "Subject"):
                if message[name] is not None:
                    f.write("%s: %s\n" % (name, decoded(message[name])))
        for part in message.walk():
            if part.is_multipart():
                continue
            name = part.get_filename()
            payload = part.get_payload(decode=True)
            if name:
                with open(os.path.join(folder, "attachment", os.path.basename(name)), "wb") as f:
                    f.write(payload)
            elif part.get_content_type() == "text/plain":
                with open(os.path.join(folder, "body.txt"), "wb") as f:
                    f.write(payload)
        if self.silent_at_end:
            await fall_silent(server._reader, "end")
        return "250 Message accepted for delivery"


class Credentials:
    def __init__(self, user, password):
        self.user = user.encode()
        self.password = password.encode()

    def __call__(self, server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword) and auth_data.login == self.user and \
                auth_data.password == self.password:
            return AuthResult(success=True)
        # aiosmtpd 1.4 waits for nothing more only when a refusal is not marked handled.
        return AuthResult(success=False, handled=False)


async def serve(args):
    loop = asyncio.get_running_loop()
    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    store = Store(args.out, args.silent_at == "end")
    kind = SilentAtData if args.silent_at == "data" else SMTP
    options = dict(hostname="localhost", loop=loop, decode_data=False)
    if context is not None and not args.implicit_tls:
        options.update(tls_context=context, require_starttls=args.require_starttls)
    if args.auth:
        user, password = args.auth.split(":", 1)
        # Over implicit TLS the connection is encrypted from the start, which aiosmtpd's own
        # TLS check does not see.
        options.update(authenticator=Credentials(user, password), auth_required=True,
                       auth_require_tls=not args.implicit_tls)
    server = await loop.create_server(
        lambda: kind(store, **options), host="127.0.0.1", port=0,
        ssl=context if args.implicit_tls else None)
    print("port %d" % server.sockets[0].getsockname()[1], flush=True)

    done = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, done.set)
    loop.add_signal_handler(signal.SIGINT, done.set)
    await done.wait()
    server.close()
    await server.wait_closed()


def main():
    # aiosmtpd warns about settings the tests choose on purpose (and about its own use of
    # deprecated names); the tests read only what the script stores.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--require-starttls", action="store_true")
    parser.add_argument("--implicit-tls", action="store_true")
    parser.add_argument("--auth")
    parser.add_argument("--silent-at", choices=("data", "end"))
    args = parser.parse_args()
    asyncio.run(serve(args))


if __name__ == "__main__":
    main()
