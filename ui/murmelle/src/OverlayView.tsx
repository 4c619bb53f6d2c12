// The recording indicator's frame: the window is transparent, so only this strip is seen.
export function OverlayView() {
  return (
    <div className="overlay">
      <span className="overlay-title">Murmelle</span>
    </div>
  );
}
