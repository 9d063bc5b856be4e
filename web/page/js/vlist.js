// A list that keeps only the rows on screen in the document, so a folder of
// 100,000 entries scrolls like one of ten. Rows have one height; elements
// are reused as the view scrolls.
export class VirtualList {
  constructor(container, spacer, rowHeight, renderRow) {
    this.container = container;
    this.spacer = spacer;
    this.rowHeight = rowHeight;
    this.renderRow = renderRow;
    this.count = 0;
    this.pool = new Map(); // index → element
    this.frame = 0;
    container.addEventListener('scroll', () => this.schedule(), { passive: true });
    new ResizeObserver(() => this.schedule()).observe(container);
  }

  setCount(count) {
    this.count = count;
    this.spacer.style.height = `${count * this.rowHeight}px`;
    for (const el of this.pool.values()) el.remove();
    this.pool.clear();
    this.schedule();
  }

  // Renders the rows again without moving (a selection changed).
  refresh() {
    for (const [index, el] of this.pool) this.renderRow(el, index);
  }

  schedule() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.update();
    });
  }

  visibleRange() {
    const first = Math.floor(this.container.scrollTop / this.rowHeight);
    const shown = Math.ceil(this.container.clientHeight / this.rowHeight) + 1;
    return [Math.max(0, first), Math.min(this.count, first + shown)];
  }

  update() {
    const [first, end] = this.visibleRange();
    const from = Math.max(0, first - 4);
    const to = Math.min(this.count, end + 4);
    const spare = [];
    for (const [index, el] of this.pool) {
      if (index < from || index >= to) {
        spare.push(el);
        this.pool.delete(index);
      }
    }
    for (let index = from; index < to; index += 1) {
      if (this.pool.has(index)) continue;
      let el = spare.pop();
      if (!el) {
        el = document.createElement('div');
        this.container.appendChild(el);
      }
      el.style.top = `${index * this.rowHeight}px`;
      this.renderRow(el, index);
      this.pool.set(index, el);
    }
    for (const el of spare) el.remove();
    this.onRendered?.(first, end);
  }

  scrollToIndex(index) {
    const top = index * this.rowHeight;
    const bottom = top + this.rowHeight;
    if (top < this.container.scrollTop) this.container.scrollTop = top;
    else if (bottom > this.container.scrollTop + this.container.clientHeight)
      this.container.scrollTop = bottom - this.container.clientHeight;
    this.schedule();
  }

  elementOf(index) {
    return this.pool.get(index) ?? null;
  }
}
