// Photos for the wastage dialogs' file pickers, and a look inside the JPEG the program kept.
import assert from 'node:assert/strict';

/** Width and height of a JPEG, from its first start-of-frame segment. */
export function jpegSize(bytes) {
  assert.equal(bytes.readUInt16BE(0), 0xffd8, 'a JPEG');
  for (let at = 2; at < bytes.length; ) {
    const marker = bytes.readUInt16BE(at);
    const length = bytes.readUInt16BE(at + 2);
    if (marker >= 0xffc0 && marker <= 0xffc3) return { height: bytes.readUInt16BE(at + 5), width: bytes.readUInt16BE(at + 7) };
    at += 2 + length;
  }
  throw new Error('no frame in the JPEG');
}

/** A PNG of the given size drawn in the page, as a file the picker can take. */
export async function pngFile(page, width, height, name = 'photo.png') {
  const bytes = await page.evaluate(
    ([w, h]) =>
      new Promise((resolve) => {
        const c = document.createElement('canvas');
        c.width = w;
        c.height = h;
        const g = c.getContext('2d');
        g.fillStyle = '#c33';
        g.fillRect(0, 0, w, h);
        c.toBlob(async (b) => resolve(Array.from(new Uint8Array(await b.arrayBuffer()))), 'image/png');
      }),
    [width, height],
  );
  return { name, mimeType: 'image/png', buffer: Buffer.from(bytes) };
}
