import { Button } from './button';
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from './dialog';

export interface PrintPreviewDialogProps {
  open: boolean;
  onClose: () => void;
  title: string;
  content: string;
  secondContent?: string;
  secondTitle?: string;
  onPrint?: () => void;
  printing?: boolean;
  /** Keeps the printer's lines as they are, scrolling sideways, instead of wrapping them. */
  keepLines?: boolean;
}

// A line longer than the paper wraps there, so it wraps here too rather than running out of sight.
function PreviewBlock({ text, fallback, keepLines = false }: { text: string; fallback?: string; keepLines?: boolean }) {
  const flow = keepLines ? 'overflow-x-auto whitespace-pre' : 'whitespace-pre-wrap break-words';
  return <pre className={`${flow} rounded-md bg-muted p-3 font-mono text-xs text-foreground`}>{text || fallback}</pre>;
}

export function PrintPreviewDialog({ open, onClose, title, content, secondContent, secondTitle, onPrint, printing = false, keepLines = false }: PrintPreviewDialogProps) {
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent className="flex max-h-[90vh] max-w-md flex-col">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
        </DialogHeader>
        <div className="min-h-0 flex-1 space-y-3 overflow-y-auto">
          <PreviewBlock text={content} fallback="No preview available" keepLines={keepLines} />
          {secondContent !== undefined && (
            <div className="space-y-2">
              {secondTitle && <h4 className="text-sm font-semibold">{secondTitle}</h4>}
              <PreviewBlock text={secondContent} keepLines={keepLines} />
            </div>
          )}
        </div>
        <DialogFooter className="flex-row gap-2 sm:justify-stretch">
          <Button variant="outline" className="flex-1" onClick={onClose}>
            Close
          </Button>
          {onPrint && (
            <Button className="flex-1 bg-green-600 text-white hover:bg-green-700" onClick={onPrint} disabled={printing}>
              {printing ? 'Printing...' : 'Print'}
            </Button>
          )}
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
