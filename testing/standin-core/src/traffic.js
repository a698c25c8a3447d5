// Byte counts of the mixed port, turned into a per-second rate once a second
// and handed to every subscriber (the traffic streams of the controller).
export class TrafficMeter {
  constructor() {
    this.up = 0;
    this.down = 0;
    this.rate = { up: 0, down: 0 };
    this.subscribers = new Set();
    this.timer = setInterval(() => this.tick(), 1000);
  }

  countUp(bytes) { this.up += bytes; }

  countDown(bytes) { this.down += bytes; }

  tick() {
    this.rate = { up: this.up, down: this.down };
    this.up = 0;
    this.down = 0;
    for (const subscriber of [...this.subscribers]) subscriber(this.rate);
  }

  subscribe(callback) {
    this.subscribers.add(callback);
    return () => this.subscribers.delete(callback);
  }

  close() {
    clearInterval(this.timer);
    this.subscribers.clear();
  }
}
