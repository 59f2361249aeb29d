// A wastage photo as it is kept: at most 1024 pixels wide (the height follows), as JPEG at
// quality 0.7, handed over as its bytes in Base64. The food and the bar wastage dialogs both
// take it so.
import { useRef, useState } from 'react';
import { blobBase64 } from './blob-base64';

const MAX_WIDTH = 1024;
const QUALITY = 0.7;

/** The size a photo is drawn at: only the width is limited. */
export function scaledSize(width: number, height: number): { width: number; height: number } {
  if (width <= MAX_WIDTH) return { width, height };
  return { width: MAX_WIDTH, height: Math.round((height * MAX_WIDTH) / width) };
}

function loadImage(file: Blob): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const image = new Image();
    image.onload = () => {
      URL.revokeObjectURL(url);
      resolve(image);
    };
    image.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error('Failed to load image'));
    };
    image.src = url;
  });
}

const base64Of = (blob: Blob) => blobBase64(blob, 'Failed to compress image');

export async function photoBytes(file: Blob): Promise<string> {
  const image = await loadImage(file);
  const { width, height } = scaledSize(image.naturalWidth, image.naturalHeight);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('Failed to get canvas context');
  context.drawImage(image, 0, 0, width, height);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', QUALITY));
  if (!blob) throw new Error('Failed to compress image');
  return base64Of(blob);
}

/**
 * The photo a wastage dialog holds before it is sent: the chosen file, its preview address
 * (released when replaced or dropped) and the hidden file input that picks it.
 */
export function useChosenPhoto() {
  const [photo, setPhoto] = useState<File | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const picker = useRef<HTMLInputElement>(null);
  const choose = (file: File | null) => {
    if (preview) URL.revokeObjectURL(preview);
    setPhoto(file);
    setPreview(file ? URL.createObjectURL(file) : null);
    // The same file chosen again after a removal must still count as a change.
    if (picker.current) picker.current.value = '';
  };
  return { photo, preview, picker, choose };
}
