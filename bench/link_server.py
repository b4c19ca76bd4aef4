#!/usr/bin/env python3
"""A web server for the link-check benchmark: listens on 127.0.0.1 only, on PORTS ports from BASE
(one host each, as a check counts hosts by host and port), and answers every request after DELAY
milliseconds (at once for a path that begins /fast): 200 for a path that begins /ok or /fast, 404 for one that begins /gone, 301 to /ok for one that
begins /moved. Keeps connections open between requests. Prints "ready" once it listens.

    link_server.py BASE PORTS DELAY
"""
import asyncio
import sys


async def handle(reader, writer, delay):
    try:
        while True:
            head = await reader.readuntil(b"\r\n\r\n")
            request_line = head.split(b"\r\n", 1)[0].decode("latin-1")
            method, path = request_line.split(" ")[:2]
            if not path.startswith("/fast"):
                await asyncio.sleep(delay)
            if path.startswith("/gone"):
                status, extra = "404 Not Found", ""
            elif path.startswith("/moved"):
                status, extra = "301 Moved Permanently", "Location: /ok\r\n"
            else:
                status, extra = "200 OK", ""
            body = b"" if method == "HEAD" else b"ok\n"
            writer.write((f"HTTP/1.1 {status}\r\n{extra}Content-Length: {len(body) if method != 'HEAD' else 3}"
                          f"\r\nContent-Type: text/plain\r\n\r\n").encode("latin-1") + body)
            await writer.drain()
    except (asyncio.IncompleteReadError, ConnectionError, ValueError):
        pass
    finally:
        writer.close()


async def main():
    base, ports, delay = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]) / 1000.0
    servers = [await asyncio.start_server(lambda r, w: handle(r, w, delay), "127.0.0.1", base + i,
                                          reuse_address=True)
               for i in range(ports)]
    print("ready", flush=True)
    await asyncio.gather(*(server.serve_forever() for server in servers))


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
