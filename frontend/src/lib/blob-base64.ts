/** A blob's bytes as standard Base64 text, read by the browser in one pass; `failure` names what failed. */
export function blobBase64(blob: Blob, failure: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(new Error(failure));
    reader.readAsDataURL(blob);
  });
}
