// Reads handshake bytes off a socket without losing what follows them.
export class SocketReader {
  constructor(socket, { limitMs = 10000 } = {}) {
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.waiter = null;
    this.failure = null;
    this.onData = (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.wake();
    };
    this.onEnd = () => this.stop(new Error('connection closed during handshake'));
    this.onError = (error) => this.stop(error);
    socket.on('data', this.onData);
    socket.on('end', this.onEnd);
    socket.on('close', this.onEnd);
    socket.on('error', this.onError);
    this.timer = setTimeout(() => this.stop(new Error('handshake timed out')), limitMs);
  }

  stop(error) {
    if (!this.failure) this.failure = error;
    this.wake();
  }

  wake() {
    const waiter = this.waiter;
    this.waiter = null;
    waiter?.();
  }

  async until(ready) {
    for (;;) {
      const result = ready(this.buffer);
      if (result !== undefined) return result;
      if (this.failure) throw this.failure;
      await new Promise((resolve) => { this.waiter = resolve; });
    }
  }

  async exact(count) {
    return this.until((buffer) => {
      if (buffer.length < count) return undefined;
      const head = buffer.subarray(0, count);
      this.buffer = buffer.subarray(count);
      return head;
    });
  }

  // Bytes up to and including the blank line that ends an HTTP head.
  async head(max = 65536) {
    return this.until((buffer) => {
      const end = buffer.indexOf('\r\n\r\n');
      if (end >= 0) {
        const head = buffer.subarray(0, end + 4);
        this.buffer = buffer.subarray(end + 4);
        return head.toString('latin1');
      }
      if (buffer.length > max) throw new Error('request head too large');
      return undefined;
    });
  }

  // Detaches from the socket and hands back bytes read past the handshake.
  release() {
    clearTimeout(this.timer);
    this.socket.off('data', this.onData);
    this.socket.off('end', this.onEnd);
    this.socket.off('close', this.onEnd);
    this.socket.off('error', this.onError);
    this.socket.pause();
    return this.buffer;
  }
}
