import { useEffect, useMemo, useState } from 'react';
import { mergeClasses } from '@/lib/utils';

const DEFAULT_CONFETTI = ['#22c55e', '#3b82f6', '#f59e0b', '#ec4899', '#8b5cf6', '#06b6d4', '#f97316', '#eab308'];
const DEFAULT_SPARKLES = ['🎉', '🎊', '✨', '💫', '⭐', '🌟'];

export interface SuccessCelebrationProps {
  show: boolean;
  onComplete?: () => void;
  duration?: number;
  fadeOutDuration?: number;
  message?: string;
  emoji?: string;
  messageColor?: string;
  confettiColors?: string[];
  sparkleEmojis?: string[];
  confettiCount?: number;
  sparkleCount?: number;
}

const pick = <T,>(list: T[]) => list[Math.floor(Math.random() * list.length)];
const between = (lo: number, hi: number) => lo + Math.random() * (hi - lo);

export function SuccessCelebration({
  show,
  onComplete,
  duration = 2000,
  fadeOutDuration = 500,
  message = 'Success!',
  emoji = '🎉',
  messageColor = 'text-green-600',
  confettiColors = DEFAULT_CONFETTI,
  sparkleEmojis = DEFAULT_SPARKLES,
  confettiCount = 30,
  sparkleCount = 12,
}: SuccessCelebrationProps) {
  const [phase, setPhase] = useState<'hidden' | 'shown' | 'fading'>('hidden');

  useEffect(() => {
    if (!show) return;
    setPhase('shown');
    const fade = setTimeout(() => setPhase('fading'), duration);
    const done = setTimeout(() => {
      setPhase('hidden');
      onComplete?.();
    }, duration + fadeOutDuration);
    return () => {
      clearTimeout(fade);
      clearTimeout(done);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [show]);

  const pieces = useMemo(
    () =>
      Array.from({ length: confettiCount }, () => {
        const width = between(8, 16);
        return { left: between(10, 90), delay: between(0, 0.5), width, height: width * 1.5, color: pick(confettiColors) };
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [show, confettiCount],
  );
  const sparkles = useMemo(
    () => Array.from({ length: sparkleCount }, () => ({ left: between(15, 85), top: between(20, 60), delay: between(0, 0.6), emoji: pick(sparkleEmojis) })),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [show, sparkleCount],
  );

  if (phase === 'hidden') return null;
  return (
    <div
      className={mergeClasses('pointer-events-none fixed inset-0 z-[100] overflow-hidden transition-opacity', phase === 'fading' ? 'opacity-0' : 'opacity-100')}
      style={{ transitionDuration: `${fadeOutDuration}ms` }}
      aria-live="polite"
    >
      {pieces.map((p, i) => (
        <span
          key={`c${i}`}
          className="absolute top-0 animate-confetti rounded-sm"
          style={{ left: `${p.left}%`, width: p.width, height: p.height, background: p.color, animationDelay: `${p.delay}s` }}
        />
      ))}
      {sparkles.map((s, i) => (
        <span key={`s${i}`} className="absolute animate-sparkle text-2xl" style={{ left: `${s.left}%`, top: `${s.top}%`, animationDelay: `${s.delay}s` }}>
          {s.emoji}
        </span>
      ))}
      <div className="absolute inset-0 flex flex-col items-center justify-center gap-4">
        <span className="animate-bounce-in text-7xl">{emoji}</span>
        <span className={mergeClasses('animate-bounce-in text-4xl font-bold', messageColor)}>{message}</span>
      </div>
    </div>
  );
}
