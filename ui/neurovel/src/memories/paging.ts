// Paging by offset: where the previous and next pages start, and which page this is of how many.
export function paging(offset: number, total: number, size: number) {
  return {
    page: Math.floor(offset / size) + 1,
    pages: Math.ceil(total / size),
    prev: offset === 0 ? null : Math.max(0, offset - size),
    next: offset + size >= total ? null : offset + size,
  };
}
