// Where each line of a log box sits when long lines wrap: lines drawn so far keep their measured
// height, the others are reckoned from their length and the box's width.
export class LogLayout {
  private lines: readonly string[] = [];
  private length = 0;
  private dropped = 0;
  private width = 0;
  private charWidth = 0;
  // Measured heights by the line's place in the whole run (older dropped lines counted), so that
  // trimming the front of the log keeps them.
  private measured = new Map<number, number>();
  private offsets = new Float64Array(1);
  // offsets[0 .. valid] are right.
  private valid = 0;

  constructor(private readonly lineHeight: number) {}

  update(lines: readonly string[], length: number, dropped: number): void {
    if (lines !== this.lines) {
      // Trimming the front always drops more lines; anything else is a new run's log.
      if (dropped === 0 || dropped < this.dropped) this.measured.clear();
      this.valid = 0;
    }
    this.lines = lines;
    this.dropped = dropped;
    this.length = length;
    this.valid = Math.min(this.valid, length);
  }

  // The width lines wrap at and a character's width; true when that changed what lines are laid
  // out as, after which every line is measured again.
  setMeasure(width: number, charWidth: number): boolean {
    if (width === this.width && charWidth === this.charWidth) return false;
    this.width = width;
    this.charWidth = charWidth;
    this.measured.clear();
    this.valid = 0;
    return true;
  }

  // True when the line's height differs from what the layout held for it.
  setHeight(index: number, height: number): boolean {
    const before = this.heightOf(index);
    this.measured.set(this.dropped + index, height);
    if (before === height) return false;
    this.valid = Math.min(this.valid, index);
    return true;
  }

  totalHeight(): number {
    return this.offsetOf(this.length);
  }

  offsetOf(index: number): number {
    this.fill();
    return this.offsets[Math.max(0, Math.min(index, this.length))] ?? 0;
  }

  // The line that covers the height `y` from the top, clamped to the lines there are.
  indexAt(y: number): number {
    this.fill();
    let low = 0;
    let high = Math.max(0, this.length - 1);
    while (low < high) {
      const middle = Math.ceil((low + high) / 2);
      if ((this.offsets[middle] ?? 0) <= y) low = middle;
      else high = middle - 1;
    }
    return low;
  }

  private heightOf(index: number): number {
    const measured = this.measured.get(this.dropped + index);
    if (measured !== undefined) return measured;
    const characters = this.lines[index]?.length ?? 0;
    if (this.width <= 0 || this.charWidth <= 0) return this.lineHeight;
    const rows = Math.max(1, Math.ceil((characters * this.charWidth) / this.width));
    return rows * this.lineHeight;
  }

  private fill(): void {
    if (this.offsets.length < this.length + 1) {
      const grown = new Float64Array(Math.max(this.length + 1, 2 * this.offsets.length));
      grown.set(this.offsets.subarray(0, this.valid + 1));
      this.offsets = grown;
    }
    for (let index = this.valid; index < this.length; index += 1) {
      this.offsets[index + 1] = (this.offsets[index] ?? 0) + this.heightOf(index);
    }
    this.valid = this.length;
  }
}
